#pragma once

namespace kv {

struct Mode {
    // True exactly when KALVORINE_TEST is "1"; read once.
    static bool test();
};

}  // namespace kv
