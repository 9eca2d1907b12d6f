/*
 * Fills buffers from the kernel and shapes the raw bits into bounded integers, hexadecimal text or
 * fractions, keeping no state between calls.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace kv {

void secureRandomBytes(void* out, std::size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no secure randomness: never fall back to a weak source
        }
        // getrandom may deliver fewer bytes than asked, so the loop goes on with the rest.
        p += got;
        n -= std::size_t(got);
    }
}

std::uint32_t secureRandomBelow(std::uint32_t bound) {
    if (bound <= 1) return 0;
    // Rejection sampling avoids the modulo bias.
    const std::uint32_t limit = std::uint32_t(-bound) % bound;
    for (;;) {
        std::uint32_t r;
        secureRandomBytes(&r, sizeof r);
        // For bound 10, limit is 2^32 mod 10 = 6: the values 0 to 5 are drawn again, and the
        // 4294967290 left spread evenly over the ten remainders.
        if (r >= limit) return r % bound;
    }
}

std::string secureRandomHex(std::size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    secureRandomBytes(raw.data(), bytes);
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

double secureRandomUnit() {
    std::uint64_t r;
    secureRandomBytes(&r, sizeof r);
    // Dropping 11 bits leaves 53, which a double holds exactly, so rounding cannot reach 1.0.
    return double(r >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace kv
