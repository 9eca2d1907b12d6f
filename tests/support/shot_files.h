// Pictures of a failed check, kept beside the tests' output so that a failure
// seen once on a busy machine can be looked at afterwards.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <string>

namespace kv::test {

// The folder for kept pictures: $KV_SHOT_DIR, else "failures" in the tests'
// build folder.
std::filesystem::path shotFolder();
// Writes the picture as "<suite>.<test>-<name>.png" into shotFolder() and
// names the file in the test's output.
void saveShot(GdkPixbuf* picture, const std::string& name);
// Writes the text (a program's log, say) beside the pictures, as "<...>-<name>.txt".
void saveText(const std::string& text, const std::string& name);

}  // namespace kv::test
