// A point in time stored as seconds since 2001-01-01 00:00:00 UTC, the form
// every JSON file of the program uses.
#pragma once

#include <chrono>
#include <compare>

namespace kv {

struct Date {
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double referenceOffset = 978307200.0;

    double sinceReference = 0;

    static Date now();
    static Date fromUnix(double seconds) { return Date{seconds - referenceOffset}; }
    static Date fromSystem(std::chrono::system_clock::time_point t);

    double unix() const { return sinceReference + referenceOffset; }
    std::chrono::system_clock::time_point system() const;
    Date plusSeconds(double s) const { return Date{sinceReference + s}; }
    double secondsSince(Date other) const { return sinceReference - other.sinceReference; }

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

}  // namespace kv
