// What the composer shows for the state of the conversation and the field,
// and the texts of the panel's header. No display needed.
#pragma once

#include <string>
#include <string_view>

namespace kv::ComposerState {

struct Buttons {
    bool stop = false;       // the stop button is there
    bool send = false;       // the send button is there
    bool sendReady = false;  // the send button in the accent colour: pressing it sends
    std::string sendTooltip;
};
// The buttons while the conversation runs or not, for the field's text.
Buttons buttons(bool running, std::string_view input);
// The field's placeholder for the helper's name.
std::string placeholder(std::string_view helperName, bool running);
// Whether the text is sent at all: not blank after trimming.
bool sendable(std::string_view input);
// The page chip's tooltip.
std::string pageChipTooltip(bool includePage);

// The title line: "Auslöser „origin“" for automatic runs, else the title.
std::string titleLine(std::string_view title, const std::string* origin);
// The model badge: each word capitalised ("opus" → "Opus").
std::string modelBadge(std::string_view model);
// The badge's tooltip: only a subscription runs without credits.
std::string modelBadgeTooltip(bool useAPIKey);
// A conversation menu row: "⏱ " before conversations of automatic runs.
std::string menuRow(std::string_view title, bool hasOrigin);

}  // namespace kv::ComposerState
