// The request counter through which menu items and the start page ask the
// assistant panel to focus its text field: writers add 1, only the change
// counts.
#pragma once

#include <cstdint>

#include "base/observed.h"

namespace kv {

class ChatFocus {
public:
    static ChatFocus& shared();
    Observed<std::int64_t> request{0};
    // Adds 1.
    void ask() { request.set(request.get() + 1); }
};

}  // namespace kv
