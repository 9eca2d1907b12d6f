// JSON coding on nlohmann-json with the program's conventions:
// - a required field that is missing, null or of the wrong type makes the
//   record unreadable (DecodeError);
// - an optional field reads as unset when missing or null and is written only
//   when set; unknown keys are ignored;
// - dates are seconds since 2001-01-01, UUIDs upper-case strings;
// - output is compact and invalid UTF-8 is replaced, never an error.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/uuid.h"

namespace kv {

using Json = nlohmann::json;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Coder<T>::decode(json) -> T (throws DecodeError), Coder<T>::encode(T) -> Json.
// Record types provide `static T fromJson(const Json&)` and `Json toJson() const`.
template <class T, class = void>
struct Coder {
    static T decode(const Json& j) { return T::fromJson(j); }
    static Json encode(const T& v) { return v.toJson(); }
};

template <>
struct Coder<bool> {
    static bool decode(const Json& j) {
        if (!j.is_boolean()) throw DecodeError("expected a boolean");
        return j.get<bool>();
    }
    static Json encode(bool v) { return v; }
};

template <>
struct Coder<std::string> {
    static std::string decode(const Json& j) {
        if (!j.is_string()) throw DecodeError("expected a string");
        return j.get<std::string>();
    }
    static Json encode(const std::string& v) { return v; }
};

template <>
struct Coder<double> {
    static double decode(const Json& j) {
        if (!j.is_number()) throw DecodeError("expected a number");
        return j.get<double>();
    }
    static Json encode(double v) { return v; }
};

template <>
struct Coder<std::int64_t> {
    static std::int64_t decode(const Json& j) {
        if (j.is_number_integer()) {
            if (j.is_number_unsigned() &&
                j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                throw DecodeError("number out of range");
            return j.get<std::int64_t>();
        }
        if (j.is_number_float()) {
            double d = j.get<double>();
            // A float is accepted only when it is exactly an integer in range.
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
                d < 9.2233720368547758e18)
                return std::int64_t(d);
        }
        throw DecodeError("expected an integer");
    }
    static Json encode(std::int64_t v) { return v; }
};

template <>
struct Coder<int> {
    static int decode(const Json& j) {
        auto v = Coder<std::int64_t>::decode(j);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw DecodeError("number out of range");
        return int(v);
    }
    static Json encode(int v) { return v; }
};

template <>
struct Coder<Date> {
    static Date decode(const Json& j) { return Date{Coder<double>::decode(j)}; }
    static Json encode(const Date& v) { return v.sinceReference; }
};

template <>
struct Coder<Uuid> {
    static Uuid decode(const Json& j) {
        auto u = Uuid::parse(Coder<std::string>::decode(j));
        if (!u) throw DecodeError("expected a UUID");
        return *u;
    }
    static Json encode(const Uuid& v) { return v.str(); }
};

template <class T>
struct Coder<std::vector<T>> {
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) throw DecodeError("expected an array");
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j) out.push_back(Coder<T>::decode(e));
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Coder<T>::encode(e));
        return a;
    }
};

template <class T>
T decode(const Json& j) {
    return Coder<T>::decode(j);
}
template <class T>
Json encode(const T& v) {
    return Coder<T>::encode(v);
}

// The object of a record; anything else makes the record unreadable.
inline const Json& requireObject(const Json& j) {
    if (!j.is_object()) throw DecodeError("expected an object");
    return j;
}

template <class T>
T required(const Json& obj, std::string_view key) {
    requireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) throw DecodeError("missing key " + std::string(key));
    try {
        return Coder<T>::decode(*it);
    } catch (const DecodeError& e) {
        throw DecodeError(std::string(key) + ": " + e.what());
    }
}

template <class T>
std::optional<T> optional(const Json& obj, std::string_view key) {
    requireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    try {
        return Coder<T>::decode(*it);
    } catch (const DecodeError& e) {
        throw DecodeError(std::string(key) + ": " + e.what());
    }
}

// Decodes the key when it is present and well-typed; anything else gives the
// fallback (for records that decode key by key).
template <class T>
T tolerant(const Json& obj, std::string_view key, T fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    try {
        return Coder<T>::decode(*it);
    } catch (const DecodeError&) {
        return fallback;
    }
}

template <class T>
void put(Json& obj, const char* key, const T& value) {
    obj[key] = Coder<T>::encode(value);
}
template <class T>
void putOptional(Json& obj, const char* key, const std::optional<T>& value) {
    if (value) obj[key] = Coder<T>::encode(*value);
}

// Compact text; invalid UTF-8 inside strings is replaced by U+FFFD.
std::string dumpJson(const Json& j);
// Parses text; std::nullopt when it is not JSON.
std::optional<Json> parseJson(std::string_view text);

}  // namespace kv
