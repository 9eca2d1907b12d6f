// Stored helpers from older versions of the program, brought to version 3.
#include <algorithm>

#include "agents/agent_hub.h"

namespace kv {
namespace {

const Helper* builtInMatch(const Helper& h) {
    for (const auto& d : Helper::defaults())
        if (d.name == h.name) return &d;
    return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

std::vector<Helper> AgentHub::migrate(std::vector<Helper> helpers) {
    // Each pass visits every helper before the next pass starts.
    for (auto& h : helpers)
        if (!h.servers) h.servers = std::vector<std::string>{};

    for (auto& h : helpers) {
        // A missing effort marks a helper this pass has not handled; filling it in makes a later
        // migration skip it here.
        if (h.effort) continue;
        const Helper* match = builtInMatch(h);
        // An explicit opus choice survives; a helper without a built-in namesake keeps its model
        // too.
        if (match && h.model != "opus") h.model = match->model;
        h.effort = match && match->effort ? *match->effort : "high";
        if (match)
            for (const auto& id : match->skills)
                if (!contains(h.skills, id)) h.skills.push_back(id);
    }

    for (auto& h : helpers) {
        if (h.version && *h.version > 2) continue;
        const Helper* match = builtInMatch(h);
        std::erase(h.skills, "mac");
        // Only dateien and terminal are taken from this list: a built-in with websuche and dateien
        // passes on dateien alone, while a helper with no namesake gets dateien.
        const std::vector<std::string> wanted = match ? match->skills : std::vector<std::string>{"dateien"};
        for (const auto& id : wanted)
            if ((id == "dateien" || id == "terminal") && !contains(h.skills, id)) h.skills.push_back(id);
        // Voice and speed are set as a pair, so a helper with its own voice keeps its speed.
        if (!h.voice) {
            h.voice = match && match->voice ? *match->voice : "de_DE-velantor-high";
            h.speed = match ? match->speed : std::nullopt;
        }
        h.version = Helper::currentVersion;
    }
    return helpers;
}

}  // namespace kv
