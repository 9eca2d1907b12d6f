/*
 * Makes, reads and prints 16-byte UUIDs. Random bytes get their version and variant bits forced,
 * text goes in and out through hexadecimal pairs in byte order, and the short form is cut from the
 * full text, so both always agree.
 */
#include "base/uuid.h"

#include "base/random.h"

#include <cctype>

namespace kv {

Uuid Uuid::random() {
    Uuid u;
    secureRandomBytes(u.bytes_.data(), u.bytes_.size());
    u.bytes_[6] = std::uint8_t((u.bytes_[6] & 0x0F) | 0x40);
    // The top two bits become 10, so the fourth group starts with 8, 9, A or B: 0xFF turns into
    // 0xBF.
    u.bytes_[8] = std::uint8_t((u.bytes_[8] & 0x3F) | 0x80);
    return u;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Reading i + 1 stays inside the text: the groups between hyphens have even lengths (8, 4,
        // 4, 4, 12), so the last pair sits at 34 and 35 and fills byte 15.
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes_[byte++] = std::uint8_t(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::string Uuid::str() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    return out;
}

std::string Uuid::shortId() const {
    std::string s = str().substr(0, 6);
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

}  // namespace kv
