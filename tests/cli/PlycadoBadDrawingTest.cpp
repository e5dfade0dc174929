// Bad drawings get one clear line from plycado nest, naming the file or the shape.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
namespace fs = std::filesystem;

// SetUp makes a new folder for every test and TearDown removes it, so nest() can use one fixed
// file name.
class PlycadoBadDrawing : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-bad"); }
    void TearDown() override { fs::remove_all(home_); }

    CliResult nest(const std::string &svg) {
        const fs::path path = home_ / "d.svg";
        // The temporary stream closes at the end of this statement, so the whole drawing is on
        // disk before the command starts. Binary mode writes the bytes unchanged.
        std::ofstream(path, std::ios::binary) << svg;
        // The messages compared below are English, hence --lang en. The quoting holds only while
        // the folder's path has no single quote in it.
        return lumbrava::testing::runPlycado(
            {"nest", path.string(), "--lang", "en"},
            "LC_ALL=C LOCALAPPDATA='" + home_.string() + "' APPDATA='" + home_.string() + "'");
    }

    fs::path home_;
};

constexpr const char *kHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" "
                              "height=\"200mm\" viewBox=\"0 0 300 200\">\n";

TEST_F(PlycadoBadDrawing, EachIsRefusedWithItsLine) {
    struct Row {
        const char *name;
        std::string svg;
        std::string line; // after "plycado nest: PATH" or "plycado nest: "
    };
    // In the UTF-8 row, byte e9 opens a three-byte sequence that the letter t can't continue. In
    // the last row, scale(10) takes 1e308 past the largest double, about 1.8e308, so a finite
    // number in the file becomes infinite.
    const Row rows[] = {
        {"junk after the root", std::string(kHead) + "<rect width=\"9\" height=\"9\"/></svg>\nx",
         ":3: not an XML file (text outside the root element)"},
        {"invalid UTF-8", std::string(kHead) + "<rect id=\"\xe9t\xe9\" width=\"9\" height=\"9\"/></svg>",
         ":2: not an XML file (invalid UTF-8)"},
        {"a root size in furlongs",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300furlong\" height=\"2mm\"/>",
         ":1: the width of <svg>, '300furlong', is not a length in a known unit"},
        {"a shape height in furlongs",
         std::string(kHead) + "<rect id=\"a\" width=\"9\" height=\"9\"/>\n"
                              "<rect id=\"b\" width=\"9\" height=\"2furlong\"/></svg>",
         "<rect id=\"b\"> on line 3: the attribute height '2furlong' is not a length"},
        {"geometry that is not finite",
         std::string(kHead) + "<path id=\"p\" transform=\"scale(10)\" d=\"M 0,0 L 1e308,0 L 0,1 Z\"/></svg>",
         "<path id=\"p\"> on line 2: the shape's geometry is not finite."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = nest(row.svg);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        const std::string file = (home_ / "d.svg").string();
        // A leading colon marks a message about the file: ':3: not an XML file' follows the path
        // directly, while a message naming a shape stands without a path.
        const std::string expected =
            "plycado nest: " + (row.line[0] == ':' ? file + row.line : row.line) + "\n";
        EXPECT_EQ(r.err, expected);
    }
}

// A part a kilometre long is simply left unplaced, like any part larger than the sheet.
TEST_F(PlycadoBadDrawing, APartTooLargeForAnyRasterIsLeftUnplaced) {
    const CliResult r = nest(std::string(kHead) +
                             "<rect id=\"km\" width=\"1000000\" height=\"10\"/>\n"
                             "<rect id=\"small\" y=\"50\" width=\"10\" height=\"10\"/></svg>");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Total: 1 of 2"), std::string::npos) << r.out;
}

} // namespace
