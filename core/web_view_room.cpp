/*
 * Compares the spare file handles with what a new web view needs, and words the refusal for
 * display and for the log. A successful enough() also clears the note that keeps logRefusal() from
 * repeating itself.
 */
#include "core/web_view_room.h"

#include "core/log.h"
#include "platform/file_handles.h"

namespace kv::WebViewRoom {
namespace {

std::string refusalLogged;  // what was last refused and logged; main thread

}  // namespace

bool enough() {
    const auto spare = spareFileHandles();
    // Where no count is to be had, there is room; 12 spare handles suffice, 11 do not.
    const bool room = !spare || *spare >= kHandles;
    if (room) refusalLogged.clear();
    return room;
}

std::string refusal(const char* notNow) {
    return "Zu viele offene Dateien: Kalvorine darf höchstens " + std::to_string(fileHandleLimit().value_or(0)) +
           " zugleich offen haben und " + notNow + ". Erst andere Tabs schließen, dann erneut versuchen.";
}

void logRefusal(const char* what) {
    if (refusalLogged == what) return;
    refusalLogged = what;
    Log::write(std::string(what) + ": zu wenige freie Dateien (" + std::to_string(spareFileHandles().value_or(0)) +
               " frei, Grenze " + std::to_string(fileHandleLimit().value_or(0)) + ")");
}

}  // namespace kv::WebViewRoom
