/*
 * Runs `plycado info` as a user would and checks its exit code, stdout and stderr. A listing has
 * three lines of heading (drawing, unit with the number of shapes, column names) and then one row
 * per shape, so rows start at index 3 of the split output. One fixture is compared in full, while
 * the example drawings are checked only for the form of their rows. The exit code is 0 for a
 * listing or help, 1 for trouble with the drawing or an id missing from it, and 2 for a wrong
 * command line. Messages are expected in Portuguese.
 */
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Result = lumbrava::testing::CliResult;
using lumbrava::testing::lines;

Result run(const std::vector<std::string> &args) {
    return lumbrava::testing::runPlycado(args);
}

// Splits at runs of spaces, which works because no cell of a row holds one; a shape without an id
// shows "-", so the indexes do not shift. They are 0 id, 1 type, 2 kind, 3 to 6 left, top, width
// and height, 7 fill, 8 stroke, 9 subpaths.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; in >> f;)
        out.push_back(f);
    return out;
}

TEST(PlycadoInfo, ListsTheShapesOfTheLayers) {
    const std::string path = std::string(LUMBRAVA_TEST_DATA) + "/two_layers.svg";
    const Result r = run({"info", path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The padding between columns is compared too. As y points up, the plate with its top at 40
    // and a height of 20 reaches down to 20.
    const std::vector<std::string> expected = {
        "Desenho: " + path,
        "Unidade do documento: milímetro (3); medidas em mm, y para cima a partir do canto "
        "inferior esquerdo da página; 3 forma(s)",
        "id     tipo  natureza   esquerda    topo  largura  altura  preenchimento  contorno  "
        "subcontornos",
        "plate     1  rectangle    10.000  40.000   30.500  20.000  #ff0000        none      "
        "           1",
        "pair      7  group        55.000  35.000   30.000  10.000  mixed          #0000ff   "
        "           2",
        "-         3  curve         0.000  10.000   10.000  10.000  #000000        none      "
        "           2",
    };
    EXPECT_EQ(lines(r.out), expected);
}

TEST(PlycadoInfo, ListsTheChosenShapes) {
    const std::string path = std::string(LUMBRAVA_TEST_DATA) + "/two_layers.svg";
    const Result r = run({"info", path, "--select", "pair,plate"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    // Three heading lines and two rows; it must hold before the rows are indexed. They follow the
    // order of --select, not that of the drawing, where plate comes first.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(fields(out[3])[0], "pair");
    EXPECT_EQ(fields(out[4])[0], "plate");
    const Result missing = run({"info", path, "--select", "plate,nope"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "plycado info: " + path + ": nenhuma forma com o id 'nope'\n");
    // The trailing comma leaves an empty id, which counts as wrong usage, unlike the unknown id
    // above.
    EXPECT_EQ(run({"info", path, "--select", "plate,"}).code, 2);
    const Result twice = run({"info", path, "--select", "plate,pair,plate"});
    EXPECT_EQ(twice.code, 2);
    // rfind with position 0 tests for a prefix. This one ends in a newline, so the first line must
    // match in full, and more may follow.
    EXPECT_EQ(twice.err.rfind("plycado info: o id 'plate' aparece duas vezes na lista\n", 0), 0u)
        << twice.err;
    EXPECT_EQ(run({"info", path, "--select"}).code, 2);
}

TEST(PlycadoInfo, ReadsTheExampleDrawings) {
    const std::filesystem::path examples = std::filesystem::path(LUMBRAVA_SOURCE_DIR) / "examples";
    int seen = 0;
    for (const char *name : {"gaskets.svg", "signs.svg", "oversize.svg", "brackets.svg"}) {
        const auto path = examples / name;
        // A drawing that is absent is passed over; the test is skipped only when all four are.
        if (!std::filesystem::exists(path))
            continue;
        ++seen;
        SCOPED_TRACE(name);
        const Result r = run({"info", path.string()});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_GE(out.size(), 3u);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out[1], m, std::regex(R"(; (\d+) forma\(s\)$)"))) << out[1];
        // The match points into out[1], so `out` has to outlive `m`.
        const std::size_t count = std::stoul(m[1]);
        EXPECT_GT(count, 0u);
        ASSERT_EQ(out.size(), count + 3);
        EXPECT_EQ(fields(out[2]).front(), "id");
        // Every row: ten cells, a known type code, finite bounds with a positive size.
        for (std::size_t i = 3; i < out.size(); ++i) {
            const std::vector<std::string> f = fields(out[i]);
            // Stops the test before the cells up to index 9 are read from a shorter row.
            ASSERT_EQ(f.size(), 10u) << out[i];
            EXPECT_TRUE(std::regex_match(f[1], std::regex("[1-7]"))) << out[i];
            // The pattern demands three decimals and so turns down "nan", "inf" and exponents.
            for (int c = 3; c <= 6; ++c)
                EXPECT_TRUE(std::regex_match(f[c], std::regex(R"(-?\d+\.\d{3})"))) << out[i];
            // An exactly horizontal or vertical line would fail here, so the examples must not
            // hold one as a shape of its own.
            EXPECT_GT(std::stod(f[5]), 0) << out[i];
            EXPECT_GT(std::stod(f[6]), 0) << out[i];
            EXPECT_GT(std::stoi(f[9]), 0) << out[i];
        }
    }
    if (seen == 0)
        GTEST_SKIP() << "no example drawings yet";
}

TEST(PlycadoInfo, UsageAndBadInput) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int code;
        const char *out; // start of stdout ("" for none)
        const char *err; // start of stderr ("" for none)
    };
    const std::string broken = std::string(LUMBRAVA_TEST_DATA) + "/not_svg.svg";
    const Row rows[] = {
        {"no arguments", {}, 2, "", "Usage: plycado COMMAND"},
        {"help", {"--help"}, 0, "Usage: plycado COMMAND", ""},
        {"short help", {"-h"}, 0, "Usage: plycado COMMAND", ""},
        {"info help",
         {"info", "--help"},
         0,
         "Usage: plycado info DRAWING.svg [--select ID,...]",
         ""},
        {"unknown command", {"frob"}, 2, "", "plycado: comando desconhecido 'frob'"},
        {"missing drawing argument", {"info"}, 2, "", "plycado info: falta DRAWING.svg"},
        {"two drawings", {"info", "a.svg", "b.svg"}, 2, "", "plycado info: um desenho de cada vez"},
        {"unknown option",
         {"info", "--frob", "a.svg"},
         2,
         "",
         "plycado info: opção desconhecida '--frob'"},
        {"missing file",
         {"info", "/nonexistent/x.svg"},
         1,
         "",
         "plycado info: /nonexistent/x.svg: arquivo não encontrado\n"},
        {"not an SVG file", {"info", broken}, 1, "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = run(row.args);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out.rfind(row.out, 0), 0u) << r.out;
        // An empty prefix matches any text, so a row expecting no stdout needs this exact check.
        if (*row.out == 0) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
        // Usage errors, with code 2, may print more than one line.
        if (row.code == 1) {
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err; // one clear line
        }
    }
    // The row for this drawing leaves the text of stderr open; here it is compared in full, with
    // the line of the root element.
    EXPECT_EQ(run({"info", broken}).err,
              "plycado info: " + broken +
                  ":2: não é um arquivo SVG (o elemento raiz não é <svg>)\n");
}

} // namespace
