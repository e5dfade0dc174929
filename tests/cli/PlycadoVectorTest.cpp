/*
 * Runs nest on the example drawings with --svg and --dxf and checks the files written against the
 * figures printed. The piece counts read from the output tell how many sheets there are; from that
 * number come the expected file names, and each file is then opened and compared with its own
 * count. The counts are found by their Portuguese wording, so a change to that line stops the
 * tests before a file is opened. Rendering and DXF reading are checked only where rsvg and ezdxf
 * are available. Failed runs must leave the output folder empty.
 */
#include "tests/cli/CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::DxfPolyline;
namespace fs = std::filesystem;

const std::string kExamples = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/";

// Each run gets its own output, settings and log folders.
class PlycadoVector : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-vector");
        // Exports go to a subfolder of their own, so settings and logs written to home_ do not
        // show up in written().
        fs::create_directories(home_ / "out");
    }
    void TearDown() override { fs::remove_all(home_); }

    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), "nest");
        // piecesPerSheet and the export lines expect Portuguese text. As these two arguments come
        // last, an option that ends `args` without its value is followed by --lang, not by the end
        // of the command line.
        args.insert(args.end(), {"--lang", "pt"});
        return lumbrava::testing::runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() +
                                                       "' APPDATA='" + home_.string() + "'");
    }
    std::string out(const std::string &name) const { return (home_ / "out" / name).string(); }
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(home_ / "out"))
            names.push_back(e.path().filename().string());
        // A directory is listed in no set order, so the names are sorted here and the tests sort
        // their expected lists the same way.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home_;
};

// The piece count of each sheet, from the "Nesta chapa: N peças" lines.
std::vector<int> piecesPerSheet(const std::string &stdoutText) {
    // There is one entry per sheet, so the size of the result is also the number of sheets, which
    // sheetFiles needs.
    std::vector<int> counts;
    const std::regex line(R"(Nesta chapa: (\d+) peças)");
    for (std::sregex_iterator m(stdoutText.begin(), stdoutText.end(), line), end; m != end; ++m)
        counts.push_back(std::stoi((*m)[1]));
    return counts;
}

std::vector<std::string> sheetFiles(const std::string &base, std::size_t sheets,
                                    const std::string &extension) {
    // A single sheet keeps the plain name; several are numbered from 01. Base "corte" with 2
    // sheets and ".svg" gives corte_Chapa01.svg and corte_Chapa02.svg.
    if (sheets == 1)
        return {base + extension};
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= sheets; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%02zu", k);
        names.push_back(base + "_Chapa" + number + extension);
    }
    return names;
}

// Every vertex of the polyline lies on the W x H sheet.
bool onSheet(const DxfPolyline &p, double w, double h) {
    // Vertices are "x,y" pairs parted by spaces. The 0.01 mm allowance keeps rounding in the file
    // from failing a part that touches the sheet's edge.
    std::istringstream in(p.vertices);
    for (std::string pair; in >> pair;) {
        const auto comma = pair.find(',');
        double x = 0, y = 0;
        std::from_chars(pair.data(), pair.data() + comma, x);
        std::from_chars(pair.data() + comma + 1, pair.data() + pair.size(), y);
        if (x < -0.01 || y < -0.01 || x > w + 0.01 || y > h + 0.01)
            return false;
    }
    return true;
}

// Checks every file of one format: rsvg renders each SVG, which has one path per piece;
// ezdxf reads each DXF, whose part polylines all lie on the sheet, with the sheet outline
// first when asked.
void checkFiles(const std::vector<std::string> &paths, const std::vector<int> &pieces, double w,
                double h, bool outline) {
    // `paths` and `pieces` run side by side: entry k of both is the same sheet, so `pieces` must
    // be at least as long as `paths`.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const std::string text = lumbrava::testing::slurpFile(paths[k]);
        if (paths[k].ends_with(".svg")) {
            std::size_t count = 0;
            for (auto at = text.find("<path "); at != std::string::npos;
                 at = text.find("<path ", at + 1))
                ++count;
            EXPECT_EQ(count, static_cast<std::size_t>(pieces[k])) << paths[k];
            // The sheet outline is the one thing expected as a rect, so a rect must be there
            // exactly when the outline was asked for.
            EXPECT_EQ(text.find("<rect") != std::string::npos, outline) << paths[k];
            if (lumbrava::testing::haveRsvg()) {
                EXPECT_EQ(lumbrava::testing::rsvgFailure(paths[k]), "");
            }
            continue;
        }
        if (!lumbrava::testing::haveEzdxf())
            continue;
        std::string error;
        const auto polylines = lumbrava::testing::ezdxfPolylines(paths[k], &error);
        // A failed ASSERT leaves this function, not the test that called it: the remaining paths
        // go unchecked and the caller carries on.
        ASSERT_TRUE(polylines) << paths[k] << ": " << error;
        std::size_t parts = 0;
        for (std::size_t i = 0; i < polylines->size(); ++i) {
            const DxfPolyline &p = (*polylines)[i];
            if (p.layer == "Plycado Pro - Chapa") {
                EXPECT_TRUE(outline && i == 0) << paths[k];
                continue;
            }
            EXPECT_EQ(p.layer, "Plycado Pro");
            EXPECT_TRUE(p.closed);
            EXPECT_TRUE(onSheet(p, w, h)) << paths[k] << ": " << p.vertices;
            ++parts;
        }
        // A part gives one polyline per figure, holes included.
        EXPECT_GE(parts, static_cast<std::size_t>(pieces[k])) << paths[k];
        if (outline) {
            ASSERT_FALSE(polylines->empty());
            // The text is compared exactly, so the starting corner, the direction and the four
            // decimals all matter. For 1220 x 2440 it is "0.0000,0.0000 1220.0000,0.0000
            // 1220.0000,2440.0000 0.0000,2440.0000".
            char expected[128];
            std::snprintf(expected, sizeof expected,
                          "0.0000,0.0000 %.4f,0.0000 %.4f,%.4f 0.0000,%.4f", w, w, h, h);
            EXPECT_EQ(polylines->front().vertices, expected) << paths[k];
        }
    }
}

TEST_F(PlycadoVector, EveryExampleWritesReadableSheets) {
    for (const char *example : {"brackets", "gaskets", "oversize", "signs"}) {
        SCOPED_TRACE(example);
        // written() is compared with the full list of names, so sheets left from the previous
        // example would fail this one.
        fs::remove_all(home_ / "out");
        fs::create_directories(home_ / "out");
        const CliResult r = nest(
            {kExamples + example + ".svg", "--svg", out("sheet.svg"), "--dxf", out("sheet.dxf")});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<int> pieces = piecesPerSheet(r.out);
        ASSERT_FALSE(pieces.empty()) << r.out;
        // One line for each kind of file, naming every file it wrote.
        std::string exported;
        for (const char *extension : {".svg", ".dxf"}) {
            std::string names;
            for (const std::string &name : sheetFiles("sheet", pieces.size(), extension))
                names += (names.empty() ? "" : ", ") + out(name);
            exported += std::to_string(pieces.size()) + " arquivo(s) exportado(s): " + names + "\n";
        }
        EXPECT_TRUE(r.out.ends_with(exported)) << r.out;

        std::vector<std::string> expected;
        for (const char *extension : {".dxf", ".svg"}) {
            std::vector<std::string> paths;
            for (const std::string &name : sheetFiles("sheet", pieces.size(), extension)) {
                expected.push_back(name);
                paths.push_back(out(name));
            }
            // No --sheet is given above, so 1220 x 2440 mm is the default sheet size.
            checkFiles(paths, pieces, 1220, 2440, true);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written(), expected);
    }
}

TEST_F(PlycadoVector, SeveralSheetsInCentimetresWithoutTheOutline) {
    // The extensions are swapped on purpose: the option decides the format, and the extension
    // given is replaced by the right one. Sizes are in centimetres here, but the files are in
    // millimetres, so 40x30 becomes 400 x 300.
    const CliResult r =
        nest({kExamples + "gaskets.svg", "--unit", "cm", "--sheet", "40x30", "--no-sheet-outline",
              "--dxf", out("corte.svg"), "--svg", out("corte.dxf")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<int> pieces = piecesPerSheet(r.out);
    // With one sheet the names would have no number, so two or more are needed to test the
    // numbering.
    ASSERT_GE(pieces.size(), 2u) << r.out;
    const std::vector<std::string> svgs = sheetFiles("corte", pieces.size(), ".svg");
    const std::vector<std::string> dxfs = sheetFiles("corte", pieces.size(), ".dxf");
    std::vector<std::string> expected = dxfs;
    expected.insert(expected.end(), svgs.begin(), svgs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written(), expected);
    for (const std::string &name : svgs)
        EXPECT_NE(lumbrava::testing::slurpFile(out(name)).find(
                      "width=\"400.0000mm\" height=\"300.0000mm\""),
                  std::string::npos)
            << name;
    std::vector<std::string> paths;
    for (const std::string &name : svgs)
        paths.push_back(out(name));
    checkFiles(paths, pieces, 400, 300, false);
    paths.clear();
    for (const std::string &name : dxfs)
        paths.push_back(out(name));
    checkFiles(paths, pieces, 400, 300, false);
}

TEST_F(PlycadoVector, BadOutputsWriteNothing) {
    const std::string drawing = kExamples + "gaskets.svg";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int code;
    };
    // A folder that does not exist gives code 1, and a missing or unusable file name is a usage
    // error with code 2. In the second case the SVG path is good, yet no SVG may be left behind
    // when the DXF cannot be written.
    const Case cases[] = {
        {"missing folder", {drawing, "--svg", out("missing/sheet.svg")}, 1},
        {"missing folder for the second format",
         {drawing, "--svg", out("sheet.svg"), "--dxf", out("missing/sheet.dxf")},
         1},
        {"no file name", {drawing, "--dxf"}, 2},
        {"empty file name", {drawing, "--svg", ""}, 2},
        {"a folder for a file name", {drawing, "--dxf", out("")}, 2},
        {"a folder named by a dot", {drawing, "--svg", out(".")}, 2},
    };
    for (const Case &c : cases) {
        const CliResult r = nest(c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find("plycado nest: "), std::string::npos) << c.name;
        // The folder is not emptied between cases, so a file left by one case also fails those
        // after it.
        EXPECT_TRUE(written().empty()) << c.name;
    }
}

} // namespace
