/*
 * The first call settles the result in a function-local static, so later environment changes go
 * unnoticed.
 */
#include "core/mode.h"

#include <cstdlib>
#include <cstring>

namespace kv {

bool Mode::test() {
    static const bool value = [] {
        const char* v = std::getenv("KALVORINE_TEST");
        return v && std::strcmp(v, "1") == 0;
    }();
    return value;
}

}  // namespace kv
