// plycado on drawings as other programs write them: Inkscape's older 90 px per inch, a font the
// machine lacks, groups holding texts that show nothing, flowed text and loose edges. Each is
// read as a person sees it, with one line on stderr where the reading changed something.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
namespace fs = std::filesystem;

const std::string kLamp = std::string(LUMBRAVA_TEST_DATA) + "/legacy_lamp.svg";
const std::string kFaults = std::string(LUMBRAVA_TEST_DATA) + "/read_faults.svg";

class PlycadoReading : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-reading"); }
    void TearDown() override { fs::remove_all(home_); }

    CliResult run(const std::vector<std::string> &args) {
        return lumbrava::testing::runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() +
                                                       "' APPDATA='" + home_.string() + "'");
    }
    std::string file(const std::string &name) const { return (home_ / name).string(); }

    fs::path home_;
};

// The width column of the shape's row in plycado info's table ("" when it is not listed).
std::string widthOf(const std::string &infoOut, const std::string &id) {
    for (const std::string &line : lines(infoOut)) {
        std::istringstream in(line);
        std::vector<std::string> cells;
        for (std::string c; in >> c;)
            cells.push_back(c);
        if (cells.size() > 5 && cells[0] == id)
            return cells[5];
    }
    return "";
}

// Width and height in pixels of a PNG file, from its header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string &path) {
    const std::string bytes = lumbrava::testing::slurp(path);
    const auto at = [&](std::size_t i) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
            v = v << 8 | static_cast<unsigned char>(bytes[i + k]);
        return v;
    };
    return {at(16), at(20)};
}

TEST_F(PlycadoReading, InkscapeDrawingsBefore092ComeOutAtTheirTrueSize) {
    const std::string legacyPt = "plycado info: " + kLamp +
                                 ": desenho do Inkscape 0.48.4, lido a 90 px por polegada, como "
                                 "o Inkscape o converte (--px-per-inch define outro valor)\n";
    struct Row {
        const char *name;
        std::vector<std::string> args;
        const char *plate;
        const char *bearing;
        std::string err;
    };
    const Row rows[] = {
        {"as Inkscape converts it", {}, "160.000", "10.000", legacyPt},
        {"at 96 px per inch", {"--px-per-inch", "96"}, "150.000", "9.375", ""},
        {"at 72 px per inch", {"--px-per-inch=72"}, "200.000", "12.500", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"info", kLamp};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(widthOf(r.out, "plate"), row.plate);
        EXPECT_EQ(widthOf(r.out, "bearing"), row.bearing);
        EXPECT_EQ(r.err, row.err);
    }
}

TEST_F(PlycadoReading, ALegacyDrawingAppliedAndExportedKeepsItsSize) {
    const std::string applied = file("applied.svg"), sheet = file("sheet.svg");
    const CliResult r = run({"nest", kLamp, "--lang", "en", "--sheet", "300x300", "--spacing", "3",
                             "--margin", "5", "--apply", applied, "--sheets-svg", sheet});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "plycado nest: " + kLamp +
                         ": drawing from Inkscape 0.48.4, read at 90 px per inch, as Inkscape "
                         "converts it (--px-per-inch sets another)\n");
    EXPECT_NE(r.out.find("Total: 2 of 2"), std::string::npos) << r.out;
    // The applied drawing keeps its size in px, which reads at 90 px per inch again, as it
    // does in Inkscape; the sheet file is in millimetres, which every reader takes as it is.
    const CliResult again = run({"info", applied});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(widthOf(again.out, "plate"), "160.000");
    EXPECT_EQ(widthOf(again.out, "bearing"), "10.000");
    const CliResult cut = run({"info", sheet});
    ASSERT_EQ(cut.code, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    EXPECT_EQ(widthOf(cut.out, "plate"), "160.000");
    const std::string png = file("sheet.png");
    ASSERT_EQ(std::system(("/usr/bin/rsvg-convert '" + sheet + "' -o '" + png + "'").c_str()), 0);
    EXPECT_EQ(pngSize(png), std::make_pair(std::uint32_t{1134}, std::uint32_t{1134})); // 300 mm
}

TEST_F(PlycadoReading, PxPerInchIsAnOptionOfEveryCommandThatReadsADrawing) {
    for (const char *command : {"info", "nest", "divide", "window"}) {
        SCOPED_TRACE(command);
        const CliResult help = run({command, "--help"});
        EXPECT_NE(help.out.find("--px-per-inch N"), std::string::npos) << help.out;
    }
    const std::string divided = file("divided.svg");
    const CliResult d =
        run({"divide", kLamp, "--headless", "--px-per-inch", "96", "-o", divided});
    EXPECT_EQ(d.code, 0) << d.err;
    EXPECT_EQ(d.err, "");
    for (const char *bad : {"0", "-90", "abc", "90,5", "20000", ""}) {
        SCOPED_TRACE(bad);
        const CliResult r = run({"info", kLamp, "--px-per-inch", bad});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lines(r.err).at(0), std::string("plycado info: --px-per-inch deve ser um número "
                                                  "de 1 a 10000, não '") +
                                          bad + "'");
    }
}

TEST_F(PlycadoReading, WhatAPersonWouldIgnoreNeverStopsTheJob) {
    // The tag (with its empty texts and path), the flowed text, the panel and the frame of
    // loose edges and the two names are all nested; the missing font is told once.
    const CliResult r =
        run({"nest", kFaults, "--lang", "en", "--sheet", "300x300", "--spacing", "3", "--margin",
             "5", "--svg", file("sheet.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "plycado nest: " + kFaults +
                         ": the font 'Plycado Missing Script' is not installed on this machine; "
                         "'DejaVu Sans' stands in for it\n");
    EXPECT_NE(r.out.find("Total: 6 of 6"), std::string::npos) << r.out;
    EXPECT_EQ(std::system(("/usr/bin/rsvg-convert '" + file("sheet.svg") + "' >/dev/null").c_str()),
              0);
    // The flowed text is listed as the text it shows: two lines under its frame's corner.
    const CliResult info = run({"info", kFaults, "--select", "note"});
    ASSERT_EQ(info.code, 0) << info.err;
    const std::string width = widthOf(info.out, "note");
    ASSERT_FALSE(width.empty()) << info.out;
    EXPECT_LT(std::stod(width), 30);
    EXPECT_GT(std::stod(width), 15);
}

} // namespace
