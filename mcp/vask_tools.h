// The cluster tool set ("vask"), served on the endpoint's "/vask/" path: four
// tools that read the cluster's state through its command-line client and one
// that starts a job after the user has allowed exactly that job.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/task.h"

namespace kv {
class ChatSession;
}

namespace kv::VaskTools {

// The five definitions in their fixed order, built once on first use.
const Json& definitions();

// Runs one cluster tool for the conversation. Never fails: the result always
// carries "isError", false on success.
Task<Json> call(std::string name, Json arguments, std::shared_ptr<ChatSession> session);

// Asks the user, in a dialog on the main window that shows the whole command,
// whether the helper may start the job. False without a main window.
Task<bool> confirm(std::string helper, std::string titel, std::string bild, std::string befehl);

struct Outcome {
    std::string output;  // stdout and stderr interleaved, as UTF-8
    int status = 0;      // exit status, or the signal that ended the client
};
// Runs the client with the arguments (no shell); asks it to terminate when it
// still runs after the time limit.
Task<Outcome> run(std::vector<std::string> arguments);

// The cluster client; tests point it elsewhere.
std::string& clientPath();
// Whether the client exists and is executable, tested anew at each call.
bool clientAvailable();
// How long the client may run before it is asked to terminate; tests shorten it.
std::chrono::milliseconds& timeLimit();
// What call() asks before a job starts; tests replace it.
using Confirmer = std::function<Task<bool>(std::string helper, std::string titel, std::string bild, std::string befehl)>;
Confirmer& confirmer();

}  // namespace kv::VaskTools
