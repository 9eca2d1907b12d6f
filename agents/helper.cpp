/*
 * Converts helpers and their custom skills to and from JSON, derives the CLI tools a helper may
 * use, and supplies the built-in and newly added helpers. The two directions mirror each other key
 * by key, so a new field has to be added to both or it is lost on the way through storage. Tools
 * are not stored with a helper but looked up from its skill ids at each call, so a changed skill
 * table takes effect without changing saved helpers.
 */
#include "agents/helper.h"

#include <algorithm>

#include "agents/skill.h"
#include "base/random.h"

namespace kv {

CustomSkill CustomSkill::fromJson(const Json& j) {
    // The values follow the order of the struct's members. Name and prompt are both strings, so
    // swapping them would still compile.
    return CustomSkill{required<Uuid>(j, "id"), required<std::string>(j, "name"),
                       required<std::string>(j, "prompt")};
}

Json CustomSkill::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "name", name);
    put(j, "prompt", prompt);
    return j;
}

Helper Helper::fromJson(const Json& j) {
    // Starts with a random id, which the stored one replaces at once.
    Helper h;
    h.id = required<Uuid>(j, "id");
    h.name = required<std::string>(j, "name");
    h.hue = required<double>(j, "hue");
    h.instructions = required<std::string>(j, "instructions");
    h.model = required<std::string>(j, "model");
    h.skills = required<std::vector<std::string>>(j, "skills");
    h.customSkills = required<std::vector<CustomSkill>>(j, "customSkills");
    h.memory = required<std::vector<std::string>>(j, "memory");
    // From here on a missing key leaves the field unset rather than giving it a default, so "not
    // chosen" survives loading and saving.
    h.servers = optional<std::vector<std::string>>(j, "servers");
    h.effort = optional<std::string>(j, "effort");
    h.voice = optional<std::string>(j, "voice");
    h.speed = optional<double>(j, "speed");
    h.version = optional<int>(j, "version");
    return h;
}

Json Helper::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "name", name);
    put(j, "hue", hue);
    put(j, "instructions", instructions);
    put(j, "model", model);
    put(j, "skills", skills);
    put(j, "customSkills", customSkills);
    put(j, "memory", memory);
    // Unset fields leave no key behind, which fromJson reads back as unset.
    putOptional(j, "servers", servers);
    putOptional(j, "effort", effort);
    putOptional(j, "voice", voice);
    putOptional(j, "speed", speed);
    putOptional(j, "version", version);
    return j;
}

std::vector<std::string> Helper::builtinTools() const {
    std::vector<std::string> tools;
    // Several skills may grant the same tool, so the combined list can hold duplicates at this
    // point.
    for (const auto& id : skills)
        if (const Skill* s = Skill::find(id)) tools.insert(tools.end(), s->tools.begin(), s->tools.end());
    std::sort(tools.begin(), tools.end());  // UTF-8 byte order is code-point order
    // unique drops only neighbouring duplicates and therefore relies on the sort: Read, Bash, Read
    // becomes Bash, Read, Read and then Bash, Read.
    tools.erase(std::unique(tools.begin(), tools.end()), tools.end());
    return tools;
}

const std::vector<Helper>& Helper::defaults() {
    // Built on the first call and kept, so later calls in the same process see the same ids; a new
    // process gets different ones.
    static const std::vector<Helper> list = [] {
        // The id is not a parameter: each helper takes the random one from its member initializer.
        // Custom skills and memory stay empty.
        auto builtIn = [](std::string name, double hue, std::string model, std::string effort, std::string voice,
                          std::optional<double> speed, std::vector<std::string> skills,
                          std::string instructions) {
            Helper h;
            h.name = std::move(name);
            h.hue = hue;
            h.instructions = std::move(instructions);
            h.model = std::move(model);
            h.skills = std::move(skills);
            // Set to an empty list, not left unset, because unset marks a helper from before tool
            // servers existed.
            h.servers = std::vector<std::string>{};
            h.effort = std::move(effort);
            h.voice = std::move(voice);
            h.speed = speed;
            // Marks the helper as already migrated.
            h.version = currentVersion;
            return h;
        };
        return std::vector<Helper>{
            builtIn("Zerla", 0.74, "opus", "high", "de_DE-velantor-high", std::nullopt,
                    {"quellen", "konten", "formulare", "claudeskills", "dateien", "terminal"},
                    "Du bist ein Allround-Helfer im Browser: suchen, lesen, zusammenfassen, Formulare "
                    "vorbereiten, Dinge erledigen."),
            builtIn("Spürnase", 0.55, "opus", "max", "de_DE-velantor_emotional-medium", std::nullopt,
                    {"websuche", "quellen", "gruendlich", "faktencheck", "dateien"},
                    "Du bist ein gründlicher Rechercheur. Du gräbst tief, vergleichst Quellen und lieferst ein "
                    "klares Fazit."),
            builtIn("Schnäppchen", 0.33, "opus", "high", "de_DE-velantor_emotional-medium", 0.95,
                    {"preise", "tabellen", "quellen", "gruendlich", "dateien"},
                    "Du findest das beste Angebot: Preise, Bewertungen, Gutscheine, Lieferzeiten. Du kaufst nie "
                    "selbst."),
            builtIn("Kurzfassung", 0.92, "sonnet", "medium", "de_DE-morvane-low", std::nullopt,
                    {"kurz", "uebersetzen", "video", "dateien"},
                    "Du fasst Seiten, Artikel und Videos-Beschreibungen in wenigen Punkten zusammen."),
        };
    }();
    return list;
}

Helper Helper::makeNew() {
    // The id is random from the start, so several new helpers stay distinct although they share
    // name, text and model.
    Helper h;
    h.name = "Neuer Helfer";
    h.hue = secureRandomUnit();
    h.instructions = "Beschreibe hier, wer dieser Helfer ist und wie er arbeiten soll.";
    h.model = "sonnet";
    return h;
}

}  // namespace kv
