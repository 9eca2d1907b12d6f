// Helpers ("Helfer"): the personas the user talks to, with their custom
// skills, notes and settings, and the four built-in helpers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/uuid.h"

namespace kv {

// A user-written instruction of a helper. Grants no CLI tools.
struct CustomSkill {
    Uuid id = Uuid::random();
    std::string name;
    std::string prompt;

    // Every key is required.
    static CustomSkill fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const CustomSkill&) const = default;
};

struct Helper {
    Uuid id = Uuid::random();
    std::string name;
    double hue = 0;  // 0…1; shown with saturation 0.62 and brightness 0.88
    std::string instructions;
    std::string model;
    std::vector<std::string> skills;  // ids of Skill::all()
    std::vector<CustomSkill> customSkills;
    std::vector<std::string> memory;  // notes about the user, oldest first
    std::optional<std::vector<std::string>> servers;  // unset: from before tool servers existed
    std::optional<std::string> effort;                // unset means "high"
    std::optional<std::string> voice;                 // unset means "de_DE-velantor-high"
    std::optional<double> speed;                      // unset means 1.0
    std::optional<int> version;                       // 3 once migrated

    static constexpr int currentVersion = 3;

    // The four built-in helpers, built once per process with fresh ids.
    static const std::vector<Helper>& defaults();
    // A helper as the helper editor adds it: "Neuer Helfer", a random hue,
    // "sonnet", empty lists and every optional field unset.
    static Helper makeNew();

    // The CLI tools the helper's skills grant, without duplicates, sorted by
    // code point. Skill ids without a row are ignored.
    std::vector<std::string> builtinTools() const;

    // The eight keys "id" to "memory" are required; the optional fields read
    // as unset when missing or null and are written only when set.
    static Helper fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const Helper&) const = default;
};

}  // namespace kv
