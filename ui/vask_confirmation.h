// The dialog on the main window in which the user allows or refuses one
// cluster job. The program installs it as the cluster tools' confirmer.
#pragma once

#include <string>

#include "base/task.h"

namespace kv::VaskTools {

// Asks the user, in a dialog on the main window that shows the whole command,
// whether the helper may start the job. False without a main window.
Task<bool> confirm(std::string helper, std::string titel, std::string bild, std::string befehl);

}  // namespace kv::VaskTools
