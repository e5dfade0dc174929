// Drawings that are not well-formed XML, or whose reading or dividing would grow out of all
// proportion to their size, end in one line; large drawings of the kinds that once took
// minutes are read and divided; every SVG written is well-formed XML.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::runPlycado;
namespace fs = std::filesystem;

constexpr const char *kHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "width=\"2000mm\" height=\"2000mm\" viewBox=\"0 0 2000 2000\">\n";

// The count must not be negative, since the cast for the reservation would turn it into a huge
// size. Zero gives an empty string.
std::string repeated(const std::string &piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Nine levels of groups of ten clones of the level below: a milliard circles.
std::string cloneBomb() {
    // The circle l0 sits in defs, so it shows only through clones. Each level multiplies by ten:
    // l1 shows 10 circles, l2 shows 100, and l9 shows 10^9, from a file of a few kilobytes.
    std::string svg = std::string(kHead) + "<defs><circle id=\"l0\" cx=\"5\" cy=\"5\" r=\"4\"/>\n";
    for (int level = 1; level <= 9; ++level)
        svg += "<g id=\"l" + std::to_string(level) + "\">" +
               repeated("<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>", 10) +
               "</g>\n";
    return svg + "</defs>\n<use id=\"bomb\" xlink:href=\"#l9\"/>\n</svg>\n";
}

// Every test gets its own folder, which holds the drawings it writes, the files plycado writes and
// whatever the program looks up under the application-data variables. A file found there therefore
// comes from the running test.
class PlycadoHostileDrawing : public ::testing::Test {
protected:
    void SetUp() override { dir_ = lumbrava::testing::freshTestFolder("plycado-hostile"); }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps control bytes and line ends as given. The stream is a temporary, closed at
    // the end of its statement, so the file is complete before its path is handed to a command.
    // Writing the same name again replaces the earlier drawing.
    std::string write(const std::string &name, const std::string &text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The second argument sets the environment: both application-data variables point into the
    // test's folder, which keeps the settings of whoever runs the tests out of the result.
    // Messages are thus expected in Portuguese unless a test passes --lang en.
    CliResult run(std::vector<std::string> args) {
        return runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + dir_.string() + "' APPDATA='" +
                                    dir_.string() + "'");
    }

    // Whether Python's XML reader takes every one of the files; the files it refuses on
    // stdout otherwise.
    static std::string notWellFormed(const std::vector<std::string> &files) {
        // The script stands in single quotes for the shell, so it must not contain one itself.
        // Each parse error is caught and printed, which lets one run report all the bad files and
        // still exit with 0.
        std::string cmd = "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
                          "for f in sys.argv[1:]:\n"
                          "    try: E.parse(f)\n"
                          "    except Exception as e: print(f, e)' ";
        for (const std::string &f : files)
            cmd += " '" + f + "'";
        const fs::path out = fs::temp_directory_path() / "plycado-hostile-xml";
        cmd += " > '" + out.string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        std::string text = lumbrava::testing::slurp(out);
        fs::remove(out);
        // A non-zero status means that Python itself failed, not that a file was refused. The
        // prefix keeps the result from being empty then, so a missing interpreter cannot look like
        // a set of well-formed files.
        return status == 0 ? text : "python3 failed: " + text;
    }

    fs::path dir_;
};

TEST_F(PlycadoHostileDrawing, EachIsRefusedWithItsLine) {
    struct Row {
        const char *name;
        std::string svg;
        std::string line; // after "plycado info: PATH", in Portuguese, the language of a user who chose none
    };
    const std::string rect = "<rect id=\"r\" width=\"9\" height=\"9\"/>";
    const Row rows[] = {
        {"a character reference to a surrogate",
         std::string(kHead) + rect + "\n<text id=\"t\" y=\"50\">a&#xD800;b</text></svg>",
         ":3: não é um arquivo XML (the character reference &#xD800; names no character XML can "
         "hold)"},
        {"a character reference beyond Unicode",
         std::string(kHead) + rect + "\n<text id=\"t\" y=\"50\">a&#99999999999;b</text></svg>",
         ":3: não é um arquivo XML (the character reference &#99999999999; names no character XML "
         "can hold)"},
        {"a reference to NUL in an attribute",
         std::string(kHead) + "<rect id=\"r&#0;\" width=\"9\" height=\"9\"/></svg>",
         ":2: não é um arquivo XML (the character reference &#0; names no character XML can hold)"},
        {"an attribute given twice",
         std::string(kHead) + "<rect id=\"r\" width=\"9\" width=\"8\" height=\"9\"/></svg>",
         ":2: não é um arquivo XML (the attribute width is given twice)"},
        {"an ESC byte",
         std::string(kHead) + rect + "\n<text id=\"t\" y=\"50\">a\x1b[1mb</text></svg>",
         ":3: não é um arquivo XML (the character U+001B, which XML cannot hold)"},
        {"a clone bomb", cloneBomb(),
         ": os clones (<use>) mostram mais de 100000 elementos, o máximo que um desenho pode "
         "mostrar por clones"},
        {"a text of 10001 characters",
         std::string(kHead) + "<text id=\"t\" y=\"50\">" + repeated("A", 10001) + "</text></svg>",
         ": <text id=\"t\"> on line 2: mais de 10000 caracteres num texto, o máximo que um texto "
         "pode ter"},
        {"20000 spans of one character",
         std::string(kHead) + "<text id=\"t\" y=\"50\">" + repeated("<tspan>A</tspan>", 20000) +
             "</text></svg>",
         ": <text id=\"t\"> on line 2: mais de 10000 caracteres num texto, o máximo que um texto "
         "pode ter"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = write("d.svg", row.svg);
        // Both commands must refuse the drawing with the same line, apart from the command's name
        // at its start.
        for (const char *command : {"info", "divide"}) {
            std::vector<std::string> args{command, file};
            if (std::string(command) == "divide")
                args.insert(args.end(), {"-o", (dir_ / "out.svg").string()});
            const CliResult r = run(args);
            EXPECT_EQ(r.code, 1) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err, "plycado " + std::string(command) + ": " + file + row.line + "\n");
            // The refusal has to come before the output is opened. The check holds for info as
            // well, which is given no output name.
            EXPECT_FALSE(fs::exists(dir_ / "out.svg")) << command;
        }
    }
}

// Each of these once took a minute or more; the test's time limit in ctest is the guard.
TEST_F(PlycadoHostileDrawing, LargeDrawingsAreReadAndDivided) {
    struct Row {
        const char *name;
        std::string svg;
        // The first entry is the command and goes before the drawing; the others go after it.
        std::vector<std::string> args; // after the drawing
        std::string out;               // a line the output holds
    };
    std::string styles = "<style>", rects;
    // One class for each rectangle, 300 to a row at a pitch of 6: number 301 stands at x = 6, y =
    // 6. The rectangles are 4 wide, so gaps of 2 keep them apart. The style element stays open
    // here and is closed where the row is put together.
    for (int i = 0; i < 30000; ++i) {
        styles += ".c" + std::to_string(i) + "{fill:red}";
        rects += "<rect class=\"c" + std::to_string(i) + "\" x=\"" + std::to_string(i % 300 * 6) +
                 "\" y=\"" + std::to_string(i / 300 * 6) + "\" width=\"4\" height=\"4\"/>\n";
    }
    std::string circles;
    // Each circle is a subpath of two half arcs of radius 2, going 4 to the right and 4 back. With
    // 250 to a row at a pitch of 8 they lie 4 apart and end at x = 1996, inside the page, so none
    // touch and each must come out as an object of its own.
    for (int i = 0; i < 50000; ++i)
        circles += "M" + std::to_string(i % 250 * 8) + " " + std::to_string(i / 250 * 8) +
                   "a2 2 0 1 0 4 0a2 2 0 1 0-4 0";
    // Built like the clone bomb but with four levels, which gives 10^4 circles, well under the
    // limit of 100000 elements shown through clones. The clones carry no offset, so all the
    // circles lie on one spot and must still be counted one by one.
    std::string clones = std::string(kHead) + "<defs><circle id=\"l0\" cx=\"5\" cy=\"5\" r=\"4\"/>\n";
    for (int level = 1; level <= 4; ++level)
        clones += "<g id=\"l" + std::to_string(level) + "\">" +
                  repeated("<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>", 10) +
                  "</g>\n";
    clones += "</defs>\n<use id=\"tiles\" xlink:href=\"#l4\"/>\n</svg>\n";
    const std::string out = (dir_ / "out.svg").string();
    // The line of 300000 steps of 0.005 is 1500 long and closes back over itself. It encloses no
    // area, yet counts as one object.
    const Row rows[] = {
        {"30000 style classes", std::string(kHead) + styles + "</style>\n" + rects + "</svg>",
         {"info"}, "30000 forma(s)"},
        {"50000 circles in one path",
         std::string(kHead) + "<path id=\"p\" d=\"" + circles + "\"/></svg>",
         {"divide", "-o", out}, "50000 objeto(s)"},
        {"300000 points on a line and back",
         std::string(kHead) + "<path id=\"p\" d=\"M0 0" + repeated("h0.005", 300000) +
             "Z\"/></svg>",
         {"divide", "-o", out}, "1 objeto(s)"},
        {"10000 circles shown through clones", clones, {"divide", "-o", out}, "10000 objeto(s)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = write("d.svg", row.svg);
        std::vector<std::string> args{row.args[0], file};
        // Every row must name at least its command, or this range would start past the end. For a
        // divide row the call becomes: divide, drawing, -o, output.
        args.insert(args.end(), row.args.begin() + 1, row.args.end());
        const CliResult r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    }
}

// Outlines whose union once grew with the square of their points: a fine staircase,
// thousands of circles in one group, thousands of copies of one circle on one spot. The
// test's time limit in ctest is the guard.
TEST_F(PlycadoHostileDrawing, LargeOutlinesAreNestedOrRefusedAtOnce) {
    struct Row {
        const char *name;
        std::string svg;
        int code;
        std::string line; // a line of stdout (exit 0) or the whole of stderr
    };
    // The viewBox grows with the steps while the page stays 300 mm, so only the number of points
    // changes, not the size of the part. Each step adds two points: 5000 steps give about 10000,
    // and 500000 give a million, ten times the limit. V0 and Z close the shape along the right and
    // top edges.
    const auto stairs = [](int steps) {
        const std::string side = std::to_string(steps);
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"300mm\" "
               "viewBox=\"0 0 " +
               side + " " + side + "\"><path id=\"st\" d=\"M0,0" + repeated("h1v1", steps) +
               "V0Z\"/></svg>\n";
    };
    const auto copies = [](int n) {
        return std::string(kHead) + "<g id=\"g\">" +
               repeated("<circle cx=\"50\" cy=\"50\" r=\"1\"/>\n", n) + "</g></svg>\n";
    };
    std::string grid = std::string(kHead) + "<g id=\"g\">";
    // A hundred circles to a row at a pitch of 2.5 with radius 1 leaves gaps of 0.5. The division
    // by 100 is done in integers before the multiplication, so number 250 stands at x = 175, y =
    // 55.
    for (int i = 0; i < 10000; ++i)
        grid += "<circle cx=\"" + std::to_string(50 + i % 100 * 2.5) + "\" cy=\"" +
                std::to_string(50 + i / 100 * 2.5) + "\" r=\"1\"/>\n";
    grid += "</g></svg>\n";
    // Copies on one spot cancel in pairs: of 10001 one circle is left and is nested, of 10000
    // nothing is left to measure. The places in the messages are the part's upper left corner with
    // y counted up from the page's foot, so a top edge at 49 on a page of 2000 reads 1951.
    const Row rows[] = {
        {"a staircase of 10000 points", stairs(5000), 0, "Total: 1 of 1"},
        {"10000 circles side by side in a group", grid, 0, "Total: 1 of 1"},
        {"a staircase of a million points (2 MB)", stairs(500000), 1,
         "plycado nest: Part 1 (st, at 0.0, 300.0 mm): An outline has more than 100000 points, "
         "the most one outline may have.\n"},
        {"10001 copies of a circle", copies(10001), 0, "Total: 1 of 1"},
        {"10000 copies of a circle cancel out", copies(10000), 1,
         "plycado nest: Part 1 (g, at 49.0, 1951.0 mm): The outline cannot be measured for its "
         "area.\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = write("d.svg", row.svg);
        const CliResult r = run({"nest", file, "--lang", "en"});
        EXPECT_EQ(r.code, row.code) << r.err;
        // A success is judged by one line within the output, a refusal by the whole of stderr, so
        // any further message there fails the row.
        if (row.code == 0)
            EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.err, row.line);
    }
}

// Every SVG written from the test drawings (applied drawing, sheets with the drawing's own
// shapes, divided drawing) is read by an XML reader; so is the applied drawing of a DXF
// text holding control characters, which XML cannot hold.
TEST_F(PlycadoHostileDrawing, EveryWrittenSvgIsWellFormedXml) {
    std::vector<fs::path> drawings;
    const fs::path source(LUMBRAVA_SOURCE_DIR);
    const auto take = [&](const fs::path &folder, bool dxf) {
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".svg" || (dxf && ext == ".dxf")))
                drawings.push_back(entry.path());
        }
    };
    take(source / "examples", false);
    // Iterating a folder that does not exist throws, so test folders without a data folder are
    // passed over here.
    for (const auto &entry : fs::directory_iterator(source / "tests"))
        if (fs::is_directory(entry.path() / "data"))
            take(entry.path() / "data", true);
    std::string text = lumbrava::testing::slurp(fs::path(LUMBRAVA_SOURCE_DIR) /
                                                "tests/dxfdoc/data/text_label.dxf");
    const std::size_t label = text.find("BOX 1");
    // Replacing at npos would throw, so a changed fixture has to stop the test here.
    ASSERT_NE(label, std::string::npos);
    text.replace(label, 5, "BO\x01\x1bX 1");
    // This drawing must be added last: the order of a directory listing is not fixed, and the
    // check at the end finds this one by the highest index.
    drawings.push_back(write("control.dxf", text));

    std::vector<std::string> written;
    int applied = 0;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        const std::string stem = (dir_ / ("w" + std::to_string(i))).string();
        const CliResult nest = run({"nest", drawings[i].string(), "--apply", stem + "-applied.svg",
                                    "--sheets-svg", stem + "-sheet.svg", "--skip-refused"});
        // Its exit code is left unchecked because the test folders also hold drawings that are
        // meant to be refused. What matters is that any file it does write is well-formed.
        const CliResult divide = run({"divide", drawings[i].string(), "-o", stem + "-divided.svg"});
        (void)divide;
        if (nest.code == 0 && fs::exists(stem + "-applied.svg"))
            ++applied;
    }
    // The folder is listed instead of building the names from the stems, so sheet files are found
    // whatever names they were given, and so are files left by a run that failed.
    for (const auto &entry : fs::directory_iterator(dir_))
        if (entry.path().extension() == ".svg")
            written.push_back(entry.path().string());
    // An empty list of files would pass the XML check, so this makes sure that enough drawings
    // really were applied.
    EXPECT_GT(applied, 20);
    EXPECT_TRUE(fs::exists(dir_ / ("w" + std::to_string(drawings.size() - 1) + "-applied.svg")));
    EXPECT_EQ(notWellFormed(written), "");
}

} // namespace
