/*
 * Keeps a picture or a text from a running test under a name built from that test, and prints the
 * path once the file is written.
 */
#include "support/shot_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace kv::test {

std::filesystem::path shotFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("KV_SHOT_DIR"); dir && *dir) return dir;
    return std::filesystem::path(KV_TEST_BINARY_DIR) / "failures";
}

namespace {

// "<suite>.<test>-<name><extension>" in the folder, which is made when missing.
std::filesystem::path keptPath(const std::string& name, const std::string& extension) {
    // An error here is not thrown; the write that follows then fails and no path is printed.
    std::error_code ec;
    std::filesystem::create_directories(shotFolder(), ec);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, and the stem is plain "test".
    std::string stem = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // Parameterised tests have slashes in their names: "Sizes/Tab.Opens/0" becomes
    // "Sizes_Tab.Opens_0", a file name and not a path.
    for (char& c : stem)
        if (c == '/') c = '_';
    return shotFolder() / (stem + "-" + name + extension);
}

}  // namespace

void saveShot(GdkPixbuf* picture, const std::string& name) {
    if (!picture) return;
    const auto path = keptPath(name, ".png");
    if (gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr))
        std::cout << "picture kept: " << path.string() << "\n";
}

void saveText(const std::string& text, const std::string& name) {
    const auto path = keptPath(name, ".txt");
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (out) std::cout << "text kept: " << path.string() << "\n";
}

}  // namespace kv::test
