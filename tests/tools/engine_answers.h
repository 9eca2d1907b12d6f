// What the web engine hands over to the program as the answers of the
// scripts the program runs as functions in a page: counted where the engine
// hands them over, before the program reads any of it.
#pragma once

#include <cstddef>
#include <functional>

namespace kv::test {

// The bytes that such scripts handed over while work ran, on the main
// thread: a text's bytes, an object's JSON, an error's message.
std::size_t bytesHandedOver(const std::function<void()>& work);

}  // namespace kv::test
