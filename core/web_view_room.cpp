#include "core/web_view_room.h"

#include "core/log.h"
#include "platform/file_handles.h"

namespace kv::WebViewRoom {
namespace {

bool refusalLogged = false;  // main thread

}  // namespace

bool enough() {
    const auto spare = spareFileHandles();
    const bool room = !spare || *spare >= kHandles;
    if (room) refusalLogged = false;
    return room;
}

std::string refusal() {
    return "Zu viele offene Dateien: Kalvorine darf höchstens " + std::to_string(fileHandleLimit().value_or(0)) +
           " zugleich offen haben und öffnet oder weckt deshalb gerade keinen Tab. Erst andere Tabs schließen, dann "
           "erneut versuchen.";
}

void logRefusal() {
    if (refusalLogged) return;
    refusalLogged = true;
    Log::write("Tab nicht geöffnet: zu wenige freie Dateien (" + std::to_string(spareFileHandles().value_or(0)) +
               " frei, Grenze " + std::to_string(fileHandleLimit().value_or(0)) + ")");
}

}  // namespace kv::WebViewRoom
