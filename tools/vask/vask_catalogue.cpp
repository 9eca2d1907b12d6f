/*
 * Builds the static list that describes the cluster tools to a client: name, description and input
 * schema for each. The names and property keys are the ones that call() looks up, so a renamed
 * tool or argument has to change in both places.
 */
#include "tools/vask/vask_tools.h"

#include <string>
#include <vector>

namespace kv::VaskTools {
namespace {

// required lists the property names a call must carry; an empty vector leaves every property
// optional.
Json tool(const char* name, const char* description, Json properties, std::vector<std::string> required) {
    return Json{{"name", name},
                {"description", description},
                {"inputSchema", {{"type", "object"}, {"properties", std::move(properties)}, {"required", required}}}};
}

Json build() {
    const Json string = {{"type", "string"}};
    return Json::array({
        tool("status", "Zustand des Clusters vask: CPU, RAM, Platten, Temperaturen (JSON).", Json::object(), {}),
        tool("auftraege", "Liste aller Aufträge (Jobs) mit Name, Zustand, Absender, Titel.", Json::object(), {}),
        tool("log", "Ausgabe eines Auftrags.", {{"name", string}, {"zeilen", {{"type", "integer"}}}}, {"name"}),
        tool("ls", "Inhalt der Ablage (NAS) anzeigen.", {{"pfad", string}}, {}),
        tool("auftrag",
             "Startet einen Auftrag auf vask (Kubernetes-Job, Container-Bild + Shell-Befehl; /arbeit = "
             "Ergebnisordner, /nas = Ablage). Der Nutzer muss jeden Auftrag in einem Dialog bestätigen. Nur auf "
             "seinen ausdrücklichen Wunsch.",
             {{"titel", string},
              {"befehl", string},
              {"bild", {{"type", "string"}, {"description", "Standard python:3.12-slim"}}},
              {"cpu", string},
              {"ram", string}},
             {"titel", "befehl"}),
    });
}

}  // namespace

// The list is built on the first call, and later calls return a reference to the same object,
// which lives until the program ends.
const Json& definitions() {
    static const Json list = build();
    return list;
}

}  // namespace kv::VaskTools
