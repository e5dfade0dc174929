#pragma once
// Outline fixtures written as SVG path strings, and a scratch folder per test.

#include "bindings/gdiplus/GraphicsPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumbrava::testing {

// A path from absolute "M x y", "L x y" and "Z" commands: "M0 0 L10 0 L10 10 Z".
inline std::unique_ptr<gdiplus::GraphicsPath> pathFrom(const std::string &svg) {
    std::vector<gdiplus::PointF> points;
    std::vector<std::uint8_t> types;
    std::istringstream in(svg);
    for (std::string token; in >> token;) {
        if (token == "Z") {
            types.back() |= gdiplus::PathPointType::CloseSubpath;
            continue;
        }
        const bool start = token[0] == 'M';
        std::string y;
        in >> y;
        float fx = 0, fy = 0;
        std::from_chars(token.data() + 1, token.data() + token.size(), fx);
        std::from_chars(y.data(), y.data() + y.size(), fy);
        points.push_back({fx, fy});
        types.push_back(start ? gdiplus::PathPointType::Start : gdiplus::PathPointType::Line);
    }
    return std::make_unique<gdiplus::GraphicsPath>(points, types);
}

// A fresh folder for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() /
                ("lumbrava-vector-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &file) const { return (path_ / file).string(); }

    // The names of the files in the folder, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

} // namespace lumbrava::testing
