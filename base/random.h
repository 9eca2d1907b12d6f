// Secure random bytes from the kernel (getrandom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

void secureRandomBytes(void* out, std::size_t n);
// A uniformly distributed number in [0, bound).
std::uint32_t secureRandomBelow(std::uint32_t bound);
// n random bytes as lower-case hexadecimal text.
std::string secureRandomHex(std::size_t bytes);
// A number in [0, 1) with 53 random bits.
double secureRandomUnit();

}  // namespace kv
