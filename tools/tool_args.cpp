/*
 * Finds one key in a tool call's arguments and converts its value once the JSON type fits; an
 * absent key, a wrong type and arguments that are no object all end in the same empty answer.
 */
#include "tools/tool_args.h"

#include <cmath>

namespace kv::Tools {
namespace {

const Json* member(const Json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> stringArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<double> numberArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<std::int64_t> integerArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_number()) return std::nullopt;
    // Unsigned is asked first: the library's integer test is true for unsigned values too, and one
    // above INT64_MAX would come out negative.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
        return std::int64_t(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    double d = v->get<double>();
    // 2^63 is a double but no int64, hence >= at the top, while -2^63 still fits; a fraction
    // differs from its truncated value.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return std::int64_t(d);
}

std::optional<bool> boolArg(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

}  // namespace kv::Tools
