// The cluster tools: each call becomes one fixed argument vector of the
// cluster client, and its output becomes the tool's text.
#include "agents/agent_hub.h"
#include "base/text.h"
#include "tools/tool_args.h"
#include "tools/vask/vask_tools.h"

namespace kv::VaskTools {
namespace {

// Counted in graphemes of the finished text, unlike the byte limit that run() applies while
// reading.
constexpr std::size_t outputTail = 20'000;
constexpr std::int64_t defaultLines = 200;
constexpr const char* defaultImage = "python:3.12-slim";

// Refusals and client output share this shape, so a caller tells them apart by isError and the
// text alone.
Json result(const std::string& text, bool isError) {
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})}, {"isError", isError}};
}

// A text argument, trimmed; empty when missing or not a string.
std::string text(const Json& args, const char* key) {
    return trimBlanksAndNewlines(Tools::stringArg(args, key).value_or(""));
}

// A value placed where the client reads positional arguments must not be
// taken for one of its options.
bool looksLikeOption(const std::string& value) { return !value.empty() && value[0] == '-'; }

}  // namespace

Task<Json> call(std::string name, Json args, std::shared_ptr<ChatSession> session) {
    co_await resumeOnMain();
    std::vector<std::string> argv;
    if (name == "status") {
        argv = {"status"};
    } else if (name == "auftraege") {
        argv = {"auftraege"};
    } else if (name == "log") {
        // Trimming comes before the option check, so " -x" becomes "-x" and is refused as well.
        auto job = text(args, "name");
        if (job.empty()) co_return result("Name fehlt.", true);
        if (looksLikeOption(job)) co_return result("Der Name darf nicht mit „-“ beginnen.", true);
        // Without "zeilen" the job "abc" gives the arguments log, abc, 200.
        auto lines = Tools::integerArg(args, "zeilen").value_or(defaultLines);
        argv = {"log", job, std::to_string(lines)};
    } else if (name == "ls") {
        argv = {"ls"};
        // The path is optional: when it is empty, ls runs without a positional argument.
        if (auto path = text(args, "pfad"); !path.empty()) {
            if (looksLikeOption(path)) co_return result("Der Pfad darf nicht mit „-“ beginnen.", true);
            argv.push_back(path);
        }
    } else if (name == "auftrag") {
        auto titel = text(args, "titel");
        auto befehl = text(args, "befehl");
        if (titel.empty() || befehl.empty()) co_return result("Titel und Befehl nötig.", true);
        // Checked before the confirmer is asked, so an automatic run is refused without a
        // question.
        if (session->background.get())
            co_return result("Automatische Läufe dürfen keine vask-Aufträge starten.", true);
        auto bild = text(args, "bild");
        // The default is filled in before the question, so the image that is confirmed is the one
        // passed on.
        if (bild.empty()) bild = defaultImage;
        const auto helper = AgentHub::shared().helper(session->helperID.get());
        const bool allowed = co_await confirmer()(helper.name, titel, bild, befehl);
        if (!allowed) co_return result("Der Nutzer hat den Auftrag abgelehnt.", true);
        // For a helper "Scout", title "T" and command "ls -l" the vector is auftrag --titel T
        // --von kalvorine-scout --bild python:3.12-slim -- "ls -l". The cpu and ram options must
        // be added before the "--", which ends the options.
        argv = {"auftrag", "--titel", titel, "--von", "kalvorine-" + lowercased(helper.name), "--bild", bild};
        if (auto cpu = text(args, "cpu"); !cpu.empty()) argv.insert(argv.end(), {"--cpu", cpu});
        if (auto ram = text(args, "ram"); !ram.empty()) argv.insert(argv.end(), {"--ram", ram});
        // The command as the user approved it, as one argument.
        argv.insert(argv.end(), {"--", befehl});
    } else {
        co_return result("Unbekanntes vask-Werkzeug " + name + ".", true);
    }

    auto outcome = co_await run(std::move(argv));
    // A silent success still yields text, "(keine Ausgabe, Code 0)", with isError false.
    auto shown = outcome.output.empty() ? "(keine Ausgabe, Code " + std::to_string(outcome.status) + ")"
                                        : graphemeSuffix(outcome.output, outputTail);
    // The status may also be a signal number: a client ended by SIGTERM gives 15 and so counts as
    // an error.
    co_return result(shown, outcome.status != 0);
}

// Handed out by reference so that an assignment replaces the refusing default for all later calls.
Confirmer& confirmer() {
    static Confirmer c = [](std::string, std::string, std::string, std::string) -> Task<bool> { co_return false; };
    return c;
}

}  // namespace kv::VaskTools
