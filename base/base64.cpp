/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time, through one
 * 24-bit number per group. Both directions rest on the same alphabet, the decoder through a
 * reverse table built from it at compile time. Whole groups run in a loop; a short or padded last
 * group is handled after it.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace kv {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1, '=' included, so a '=' before the final padding fails like
// a bad character.
constexpr std::array<std::int8_t, 256> decodeTable = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = std::int8_t(i);
    return t;
}();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        // Missing bytes count as zero bits: "Ma" gives 0x4D6100, whose six-bit values 19, 22 and 4
        // are written as "TWE=".
        std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The length is a multiple of four here, so a non-empty text has a character before its last.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    // Eight characters with one '=' give 2 * 3 - 1 = 5 bytes.
    out.resize(text.size() / 4 * 3 - padding);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t body = text.size() - (padding ? 4 : 0);  // the last group is handled apart when padded
    std::size_t o = 0;
    for (std::size_t i = 0; i < body; i += 4) {
        int a = decodeTable[in[i]], b = decodeTable[in[i + 1]], c = decodeTable[in[i + 2]], d = decodeTable[in[i + 3]];
        // Valid values are 0 to 63, so the result is negative only if one of them is -1.
        if ((a | b | c | d) < 0) return std::nullopt;
        std::uint32_t v = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        out[o++] = char(v >> 16);
        out[o++] = char((v >> 8) & 0xFF);
        out[o++] = char(v & 0xFF);
    }
    if (padding) {
        const unsigned char* g = in + body;
        int a = decodeTable[g[0]], b = decodeTable[g[1]];
        int c = padding == 1 ? decodeTable[g[2]] : 0;
        if (a < 0 || b < 0 || c < 0) return std::nullopt;
        std::uint32_t v = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
        out[o++] = char(v >> 16);
        if (padding == 1) out[o++] = char((v >> 8) & 0xFF);
    }
    return out;
}

}  // namespace kv
