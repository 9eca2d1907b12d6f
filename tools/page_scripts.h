// The scripts the tools run inside pages. Each lives as a file of its own in
// tools/scripts/ ("<name>.js", one named function) and is compiled into the
// program as a resource.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::PageScripts {

// The source of the script "<name>.js". Throws std::out_of_range when the
// program has no such script.
const std::string& source(std::string_view name);

// The names of every script, without ".js", in name order.
std::vector<std::string> names();

}  // namespace kv::PageScripts
