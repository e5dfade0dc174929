/*
 * Runs the nesting command as a separate process on example drawings and checks its exit code, its
 * printed lines, its log and its sheet files. The fixture gives each test a fresh folder that
 * every run in that test shares, and removes it afterwards. Most checks address output lines by
 * index, so adding, dropping or reordering a printed line breaks them even when the layout is
 * right. Other tests compare whole outputs between runs that must agree, leaving out the lines
 * that may differ.
 */
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;

const std::string kGaskets = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/gaskets.svg";
const std::string kOversize = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/oversize.svg";
const std::string kFaults = std::string(LUMBRAVA_TEST_DATA) + "/nest_faults.svg";

// Each run gets its own settings and log folders, so nothing touches the user's own.
class PlycadoNest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-nest");
    }
    void TearDown() override { fs::remove_all(home_); }

    // The default locale "C" fixes the decimal point, which the patterns in most tests rely on.
    // Only the decimal comma test passes another one.
    CliResult nest(std::vector<std::string> args, const std::string &locale = "C") {
        return lumbrava::testing::runNest(std::move(args), home_, locale);
    }
    // Reads the log from the test's own folder, so it holds only what this test's runs wrote
    // there.
    std::string log() const { return slurp(home_ / "LumbravaData" / "diagnostico.log"); }

    fs::path home_;
};

TEST_F(PlycadoNest, PrintsEachSheetAsTheWindowShowsIt) {
    const CliResult r = nest({kGaskets, "--lang", "pt"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, ""); // no progress line when stderr is no terminal
    const std::vector<std::string> out = lines(r.out);
    // Nineteen lines are eight of heading and figures (0 to 7), nine rotations (8 to 16), an empty
    // line (17) and the time (18). The count is asserted first because the fixed indexes below
    // would otherwise read past the end.
    ASSERT_EQ(out.size(), 19u) << r.out;
    EXPECT_EQ(out[0], "Chapa 1 de 1 (Geral)");
    EXPECT_EQ(out[1], "=== CHAPA 1/1 ===");
    EXPECT_EQ(out[2], "Nesta chapa: 9 peças");
    EXPECT_EQ(out[3], "Total geral: 9 de 9");
    EXPECT_TRUE(std::regex_match(out[4], std::regex(R"(Ocupado: \d+\.\d x \d+\.\d mm)"))) << out[4];
    EXPECT_TRUE(std::regex_match(out[5], std::regex(R"(Aproveitamento: \d+\.\d%)"))) << out[5];
    EXPECT_TRUE(std::regex_match(out[6], std::regex(R"(Área útil: \d+\.\d\d m²)"))) << out[6];
    EXPECT_EQ(out[7], "Rotações calculadas (relativas à seleção):");
    // Part numbers start at 1, so part 1 is at out[8] and part 9 at out[16]. The angles are
    // matched by shape alone, so a different but valid layout does not fail here.
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(std::regex_match(
            out[7 + i], std::regex("Peça " + std::to_string(i) + R"(: \d+\.\d\d graus)")))
            << out[7 + i];
    EXPECT_EQ(out[17], "");
    EXPECT_TRUE(std::regex_match(out[18], std::regex(R"(Tempo de cálculo: \d+\.\d s)"))) << out[18];
    EXPECT_NE(log().find("[D1] Perfil encaixe: modo=5; peças=9; chapas=1; total="),
              std::string::npos)
        << log();
}

// A non-zero plate whose inner contour turns the same way is solid: with holes allowed the
// square must not be put inside it, and the plate's sheet file cuts no hole.
TEST_F(PlycadoNest, ANonZeroPlateIsSolidWhereTheDrawingFillsIt) {
    const fs::path svg = home_ / "sheet.svg";
    const CliResult r = nest({std::string(LUMBRAVA_TEST_DATA) + "/nonzero_plate.svg", "--sheet",
                              "330x330", "--margin", "10", "--spacing", "5", "--holes", "--svg",
                              svg.string(), "--lang", "pt"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Two sheets are the proof that the square was not put inside the plate, although --holes
    // allows parts in holes. With more than one sheet the name given to --svg gets a suffix, so
    // sheet.svg becomes sheet_Chapa01.svg for the first.
    EXPECT_NE(r.out.find("Chapa 1 de 2 (Geral)"), std::string::npos) << r.out;
    const std::string first = slurp(home_ / "sheet_Chapa01.svg");
    ASSERT_FALSE(first.empty());
    // The sheet outline is a rect; the plate is the only path, of one figure.
    std::smatch m;
    // The pattern contains a parenthesis followed by a quote, which would end an ordinary raw
    // string, hence the "re" delimiter. The space before d= keeps an id attribute from matching.
    ASSERT_TRUE(std::regex_search(first, m, std::regex(R"re(<path[^>]* d="([^"]*)")re"))) << first;
    const std::string d = m[1];
    // Each M starts a new figure, so a second one would mean that the inner contour was also
    // written and would be cut as a hole.
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 1) << d;
}

TEST_F(PlycadoNest, UnitsOnlyChangeHowLengthsAreWritten) {
    const CliResult mm = nest({kGaskets, "--lang", "en"});
    // The lengths here are read in cm: 122x244 is a sheet of 1220 x 2440 mm, and 1.5 is 15 mm. The
    // output must equal that of the first run, which passes no sizes, so these values have to stay
    // in step with the command's defaults. The same holds for preset 1 in the next run.
    const CliResult cm = nest({kGaskets, "--lang", "en", "--unit", "cm", "--sheet", "122x244",
                               "--spacing", "1.5", "--margin", "1.5"});
    const CliResult preset = nest({kGaskets, "--lang", "en", "--unit", "in", "--preset", "1"});
    ASSERT_EQ(mm.code, 0) << mm.err;
    ASSERT_EQ(cm.code, 0) << cm.err;
    ASSERT_EQ(preset.code, 0) << preset.err;
    const auto a = lines(mm.out), b = lines(cm.out), c = lines(preset.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(a[4], m, std::regex(R"(Occupied: (\S+) x (\S+) mm)"))) << a[4];
    const double w = std::stod(m[1]), h = std::stod(m[2]);
    ASSERT_TRUE(std::regex_match(b[4], m, std::regex(R"(Occupied: (\S+) x (\S+) cm)"))) << b[4];
    // A size printed in cm with one decimal is a whole number of mm, so it can be up to 0.5 mm
    // off: 123.4 mm prints as 12.3 cm, which is 123 mm again. The extra 0.01 absorbs
    // floating-point error.
    EXPECT_NEAR(std::stod(m[1]) * 10, w, 0.51); // one decimal of a cm
    EXPECT_NEAR(std::stod(m[2]) * 10, h, 0.51);
    for (std::size_t i = 0; i + 1 < a.size(); ++i) // all but the time line
        if (i != 4) {
            EXPECT_EQ(a[i], b[i]);
            EXPECT_EQ(a[i], c[i]);
        }
}

TEST_F(PlycadoNest, SheetsByColourAndUnplacedParts) {
    const CliResult r = nest({kFaults, "--select", "red,blue,disc", "--by-color", "--lang", "en"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 12u) << r.out;
    EXPECT_EQ(out[0], "Sheet 1 of 2 (Cor #0000FF)"); // blue (255) before red
    EXPECT_EQ(out[2], "On this sheet: 1 parts");
    EXPECT_EQ(out[3], "Total: 3 of 3");
    // The second sheet is searched for by its heading, since its position depends on how many
    // lines the first one prints. Its part count is two lines further down, after the "===" line,
    // just as out[2] follows out[0].
    const auto second = std::find(out.begin(), out.end(), "Sheet 2 of 2 (Cor #FF0000)");
    ASSERT_NE(second, out.end()) << r.out;
    EXPECT_EQ(*(second + 2), "On this sheet: 2 parts");

    // A part that fits on no sheet is not an error as long as others are placed: the exit code
    // stays 0 and the total shows the gap.
    const CliResult over = nest({kOversize, "--lang", "en"});
    ASSERT_EQ(over.code, 0) << over.err;
    EXPECT_EQ(lines(over.out).at(3), "Total: 5 of 6"); // the oversize part stays unplaced
}

TEST_F(PlycadoNest, DecimalCommaLocale) {
    // Systems list this locale as either de_DE.utf8 or de_DE.UTF-8, so the match ignores case and
    // takes the hyphen as optional. The pipeline's status is that of grep, so non-zero means no
    // match.
    if (std::system("locale -a 2>/dev/null | grep -qi '^de_DE\\.utf-\\?8$'") != 0)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The comma has to work both ways: "7,5" is read as a spacing, and the printed usage figure
    // has a comma too. With a point instead, the same option is a usage error, exit code 2.
    const CliResult comma = nest({kGaskets, "--lang", "pt", "--spacing", "7,5"}, "de_DE.UTF-8");
    ASSERT_EQ(comma.code, 0) << comma.err;
    EXPECT_TRUE(std::regex_match(lines(comma.out).at(5), std::regex(R"(Aproveitamento: \d+,\d%)")))
        << comma.out;
    // The box rule reads the user's separator only.
    EXPECT_EQ(nest({kGaskets, "--spacing", "7.5"}, "de_DE.UTF-8").code, 2);
}

// Runs each rotation setting with one thread, with six and with no --threads option, and takes the
// single-threaded output as the reference. A result that depends on which thread finishes first
// would show up here as a difference.
TEST_F(PlycadoNest, TheThreadCountDoesNotChangeTheLayout) {
    // Drops the time line, which differs from run to run, and joins the rest again. It looks for
    // the English wording, so the runs compared must pass --lang en.
    const auto withoutTime = [](const std::string &out) {
        std::string kept;
        for (const std::string &line : lines(out))
            if (line.find("Calculation time") == std::string::npos)
                kept += line + "\n";
        return kept;
    };
    for (const char *rotation : {"auto", "45"}) {
        SCOPED_TRACE(rotation);
        const CliResult one = nest({kGaskets, "--lang", "en", "--rotation", rotation, "--threads", "1"});
        const CliResult many = nest({kGaskets, "--lang", "en", "--rotation", rotation, "--threads", "6"});
        const CliResult all = nest({kGaskets, "--lang", "en", "--rotation", rotation});
        ASSERT_EQ(one.code, 0) << one.err;
        EXPECT_EQ(withoutTime(many.out), withoutTime(one.out));
        EXPECT_EQ(withoutTime(all.out), withoutTime(one.out));
    }
}

// Exit code 1 stands for input that was understood but cannot be nested, and 2 for a wrong command
// line. In both cases nothing may reach standard output.
TEST_F(PlycadoNest, ErrorsEndTheRunWithOneLine) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int code;
        const char *err; // stderr's first line
    };
    // No row passes --lang and the test's folder holds no stored language, so the messages are
    // expected in Portuguese. They are compared byte for byte, including those spelt without
    // accents. Limits are tried just beyond their edge: 10001 against 10000 mm, preset 6 against
    // 5, and 0 threads against 1.
    const Row rows[] = {
        {"open curve",
         {kFaults, "--select", "square,open-line"},
         1,
         "plycado nest: Peça 2 (open-line, at 100.0, 180.0 mm): Não foi possível ler o contorno "
         "real de um objeto (tipo 3): "
         "subcontorno aberto ou sem segmentos. Converta esse objeto em curvas fechadas e "
         "recalcule. Nenhuma caixa substituta será usada."},
        {"mixed group by colour",
         {kFaults, "--select", "square,mixed", "--by-color"},
         1,
         "plycado nest: Há um grupo com objetos de cores diferentes. Desagrupe as peças para "
         "separar as chapas por cor."},
        {"sheet too large",
         {kGaskets, "--sheet", "10001x100"},
         1,
         "plycado nest: Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao "
         "negativos."},
        {"negative spacing",
         {kGaskets, "--spacing", "-1"},
         1,
         "plycado nest: Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao "
         "negativos."},
        {"missing file",
         {"/nonexistent/x.svg"},
         1,
         "plycado nest: /nonexistent/x.svg: arquivo não encontrado"},
        {"no drawing", {}, 2, "plycado nest: falta DRAWING.svg"},
        {"not a number",
         {kGaskets, "--spacing", "abc"},
         2,
         "plycado nest: --spacing: 'abc' não é um número"},
        {"bad sheet",
         {kGaskets, "--sheet", "100"},
         2,
         "plycado nest: --sheet deve ser LARGURAxALTURA, não '100'"},
        {"sheet and preset",
         {kGaskets, "--sheet", "100x100", "--preset", "1"},
         2,
         "plycado nest: --sheet e --preset excluem um ao outro"},
        {"bad preset",
         {kGaskets, "--preset", "6"},
         2,
         "plycado nest: --preset deve ser de 1 a 5, não '6'"},
        {"bad rotation",
         {kGaskets, "--rotation", "7"},
         2,
         "plycado nest: --rotation deve ser um de 10|30|45|90|0|auto|180, não '7'"},
        {"bad origin",
         {kGaskets, "--origin", "middle"},
         2,
         "plycado nest: --origin deve ser um de bottom-left|top-left|bottom-right|top-right, não "
         "'middle'"},
        {"value missing", {kGaskets, "--margin"}, 2, "plycado nest: --margin precisa de um valor"},
        {"no threads",
         {kGaskets, "--threads", "0"},
         2,
         "plycado nest: --threads deve ser um número inteiro de 1 a 1024, não '0'"},
        {"threads not a number",
         {kGaskets, "--threads", "2x"},
         2,
         "plycado nest: --threads deve ser um número inteiro de 1 a 1024, não '2x'"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = nest(row.args);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out, "");
        const auto err = lines(r.err);
        // Fatal, because err[0] below does not exist when standard error is empty.
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], row.err);
        EXPECT_EQ(err.size(), row.code == 2 ? 2u : 1u) << r.err; // usage errors add the synopsis
    }
    // A mixed group is a piece like any other when sheets are not divided by colour.
    EXPECT_EQ(nest({kFaults, "--select", "square,mixed"}).code, 0);
}

} // namespace
