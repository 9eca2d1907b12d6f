// The cluster tool set ("vask"), served on the endpoint's "/vask/" path: four
// tools that read the cluster's state through its command-line client and one
// that starts a job after the user has allowed exactly that job.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agents/cluster_client.h"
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

struct Outcome {
    std::string output;  // stdout and stderr interleaved, as UTF-8
    int status = 0;      // exit status, or the signal that ended the client
};
// Runs the client with the arguments (no shell); asks it to terminate when it
// still runs after the time limit.
Task<Outcome> run(std::vector<std::string> arguments);

// How long the client may run before it is asked to terminate; tests shorten it.
std::chrono::milliseconds& timeLimit();
// What call() asks before a job starts: the user's answer in the window,
// installed by the window at launch; without one every job is refused.
using Confirmer = std::function<Task<bool>(std::string helper, std::string titel, std::string bild, std::string befehl)>;
Confirmer& confirmer();

}  // namespace kv::VaskTools
