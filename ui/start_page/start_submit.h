// What Return in the start page's field does with the typed text.
#pragma once

#include <string>

#include "ui/window_actions.h"

namespace kv {

struct StartSubmit {
    enum class Kind { nothing, askHelper, open };
    Kind kind = Kind::nothing;
    std::string text;  // askHelper: what follows the "?", untrimmed; open: the trimmed text

    // Blanks at both ends are dropped (line breaks stay); empty: nothing;
    // a leading "?" asks the panel's helper; anything else is opened.
    static StartSubmit of(const std::string& query);

    // Carries it out. True when the field is to be emptied.
    bool perform(const WindowModels& models) const;
};

}  // namespace kv
