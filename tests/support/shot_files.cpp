#include "support/shot_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace kv::test {

std::filesystem::path shotFolder() {
    if (const char* dir = std::getenv("KV_SHOT_DIR"); dir && *dir) return dir;
    return std::filesystem::path(KV_TEST_BINARY_DIR) / "failures";
}

void saveShot(GdkPixbuf* picture, const std::string& name) {
    if (!picture) return;
    std::error_code ec;
    std::filesystem::create_directories(shotFolder(), ec);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    auto path = shotFolder() / (stem + "-" + name + ".png");
    if (gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr))
        std::cout << "picture kept: " << path.string() << "\n";
}

}  // namespace kv::test
