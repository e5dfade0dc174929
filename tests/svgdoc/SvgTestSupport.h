#pragma once
// Helpers shared by the drawing tests.

#include "bindings/svgdoc/SvgDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace lumbrava::svgdoc::test {

using platform::ComPtr;
using namespace lumbrava::vgcore;

inline std::string fixture(const std::string &name) {
    return std::string(LUMBRAVA_TEST_DATA) + "/" + name;
}

inline ComPtr<SvgDocument> openFixture(const std::string &name) {
    return SvgDocument::open(fixture(name));
}

// The shape with this id; fails the test when there is none.
inline ComPtr<IVGShape> shape(const ComPtr<SvgDocument> &doc, const std::string &id) {
    ComPtr<IVGShape> s = doc->shapeById(id);
    EXPECT_TRUE(s) << "no shape " << id;
    if (!s)
        throw std::runtime_error("no shape " + id);
    return s;
}

struct Box {
    double left, top, width, height;
};

inline void expectBox(const ComPtr<IVGShape> &s, Box b, double tolerance = 1e-9) {
    EXPECT_NEAR(s->leftX(), b.left, tolerance) << s->name();
    EXPECT_NEAR(s->topY(), b.top, tolerance) << s->name();
    EXPECT_NEAR(s->width(), b.width, tolerance) << s->name();
    EXPECT_NEAR(s->height(), b.height, tolerance) << s->name();
}

// A fresh folder under the system's temporary folder, of this process alone, removed at the
// end of the test.
class TempDir {
public:
    TempDir() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("plycado-svgdoc-" + std::to_string(::getpid()) + "-" +
                 std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace lumbrava::svgdoc::test
