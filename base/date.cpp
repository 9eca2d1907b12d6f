/*
 * Converts between the system clock and Date by way of Unix seconds as a double; clock times are
 * first cut to whole microseconds.
 */
#include "base/date.h"

namespace kv {

Date Date::now() { return fromSystem(std::chrono::system_clock::now()); }

Date Date::fromSystem(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    return fromUnix(double(us) / 1e6);
}

std::chrono::system_clock::time_point Date::system() const {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(duration<double>(unix())));
}

}  // namespace kv
