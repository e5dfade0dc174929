// What plycado nest prints follows --lang, Portuguese as it always was; the lines name the
// shapes and the files; a write that fails says what became of the files already written.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;

const std::string kFaults = std::string(LUMBRAVA_TEST_DATA) + "/nest_faults.svg";
const std::string kOversize = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/oversize.svg";
const std::string kTruncatedDxf =
    std::string(LUMBRAVA_SOURCE_DIR) + "/tests/dxfdoc/data/broken_truncated.dxf";

class PlycadoMessages : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-messages"); }
    void TearDown() override { fs::remove_all(home_); }

    std::string file(const std::string &name) const { return (home_ / name).string(); }
    std::string write(const std::string &name, const std::string &text) const {
        std::ofstream(home_ / name) << text;
        return file(name);
    }
    CliResult run(const std::vector<std::string> &args, const std::string &prefix = {}) const {
        return lumbrava::testing::runPlycado(args, prefix + "LC_ALL=C LOCALAPPDATA='" +
                                                       home_.string() + "' APPDATA='" +
                                                       home_.string() + "'");
    }

    fs::path home_;
};

// A refusal, an error of the calculation, a part's rotation line and the time line, in each
// language; Portuguese byte for byte as before.
TEST_F(PlycadoMessages, RefusalsErrorsAndFiguresFollowTheLanguage) {
    struct Row {
        const char *lang;
        std::string refusal;    // the open line's whole stderr line
        std::string mixed;      // a mixed-colour group with --by-color
        std::string rotation;   // the first part's line
        std::string timePrefix; // the time line up to its number
        std::string notPlaced;  // the parts left off, and the reason of the one
        std::string noExport;   // no part fits, yet sheet files are asked for
        std::string skipped;    // --skip-refused's line up to the refusal
        std::string dxf;        // a cut-short DXF file's refusal after its name and line
    };
    const Row rows[] = {
        {"pt",
         "plycado nest: Peça 1 (open-line, at 100.0, 180.0 mm): Não foi possível ler o contorno "
         "real de um objeto (tipo 3): subcontorno aberto ou sem segmentos. Converta esse objeto "
         "em curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
         "plycado nest: Há um grupo com objetos de cores diferentes. Desagrupe as peças para "
         "separar as chapas por cor.",
         "Peça 1: 0.00 graus", "Tempo de cálculo: ",
         "Não encaixadas: 1 de 1 peças\n  hoarding-1500x2600: maior que a área útil da chapa em "
         "todos os ângulos tentados",
         "plycado nest: nada a exportar: nenhuma peça cabe numa chapa",
         "plycado nest: ignorada: Peça 2 (open-line, at 100.0, 180.0 mm): ",
         "o arquivo termina no meio de um grupo (cortado?)"},
        {"en",
         "plycado nest: Part 1 (open-line, at 100.0, 180.0 mm): Cannot read the real outline of "
         "a curve: an open subpath, or one without segments. Convert it to closed curves and "
         "calculate again; no bounding box is used in its place.",
         "plycado nest: A group holds shapes of different colours. Ungroup the parts to separate "
         "the sheets by colour.",
         "Part 1 (square): 0.00 degrees", "Calculation time: ",
         "Not placed: 1 of 1 parts\n  hoarding-1500x2600: larger than the usable sheet at every "
         "angle tried",
         "plycado nest: nothing to export: no part fits on a sheet",
         "plycado nest: skipped Part 2 (open-line, at 100.0, 180.0 mm): ",
         "the file ends inside a group (cut short?)"},
        {"es",
         "plycado nest: Pieza 1 (open-line, en 100.0, 180.0 mm): No se pudo leer el contorno "
         "real de una curva: subcontorno abierto o sin segmentos. Conviértala en curvas cerradas "
         "y vuelva a calcular; no se usa ninguna caja en su lugar.",
         "plycado nest: Hay un grupo con objetos de colores distintos. Desagrupe las piezas para "
         "separar las planchas por color.",
         "Pieza 1 (square): 0.00 grados", "Tiempo de cálculo: ",
         "Sin colocar: 1 de 1 piezas\n  hoarding-1500x2600: mayor que el área útil de la plancha "
         "en todos los ángulos probados",
         "plycado nest: nada que exportar: ninguna pieza cabe en una plancha",
         "plycado nest: omitida: Pieza 2 (open-line, en 100.0, 180.0 mm): ",
         "el archivo termina dentro de un grupo (¿cortado?)"},
        {"ru",
         "plycado nest: Деталь 1 (open-line, в точке 100.0, 180.0 mm): Не удалось прочитать "
         "реальный контур кривой: открытый подконтур или подконтур без сегментов. Преобразуйте "
         "её в замкнутые кривые и пересчитайте; рамка вместо неё не используется.",
         "plycado nest: В группе есть объекты разных цветов. Разгруппируйте детали, чтобы "
         "разделить листы по цвету.",
         "Деталь 1 (square): 0.00 град.", "Время расчёта: ",
         "Не размещено: 1 из 1 деталей\n  hoarding-1500x2600: больше полезной площади листа при "
         "всех проверенных углах",
         "plycado nest: нечего экспортировать: ни одна деталь не помещается на лист",
         "plycado nest: пропущена: Деталь 2 (open-line, в точке 100.0, 180.0 mm): ",
         "файл обрывается внутри группы (обрезан?)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.lang);
        CliResult r = run({"nest", kFaults, "--select", "open-line", "--lang", row.lang});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, row.refusal + "\n");

        r = run({"nest", kFaults, "--select", "mixed", "--by-color", "--lang", row.lang});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, row.mixed + "\n");

        r = run({"nest", kFaults, "--select", "square", "--rotation", "0", "--lang", row.lang});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_GE(out.size(), 11u) << r.out;
        EXPECT_EQ(out[8], row.rotation);
        EXPECT_EQ(out.back().rfind(row.timePrefix, 0), 0u) << out.back();

        r = run({"nest", kOversize, "--select", "hoarding-1500x2600", "--svg", file("s.svg"),
                 "--lang", row.lang});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(row.notPlaced + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, row.noExport + "\n");

        r = run({"nest", kFaults, "--select", "square,open-line", "--skip-refused", "--lang",
                 row.lang});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.rfind(row.skipped, 0), 0u) << r.err;

        r = run({"nest", kTruncatedDxf, "--lang", row.lang});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "plycado nest: " + kTruncatedDxf + ":13: " + row.dxf + "\n");
    }
}

// Without --lang the stored language speaks, in every command.
TEST_F(PlycadoMessages, TheStoredLanguageSpeaksWithoutLang) {
    fs::create_directories(home_ / "PlycadoPro");
    write("PlycadoPro/settings.ini", "[General]\nLanguage=en\n");
    const std::string divide = std::string(LUMBRAVA_SOURCE_DIR) + "/tests/cli/data/divide.svg";
    const CliResult r =
        run({"divide", divide, "--select", "pair", "-o", file("out.svg"), "--headless"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Smart Divider: 2 object(s) created and selected.\n");
    const CliResult group = run({"divide", divide, "-o", file("out.svg"), "--headless"});
    EXPECT_EQ(group.err, "plycado divide: The selection holds a kind of shape that cannot be "
                         "divided.\n");
    const CliResult refused = run({"nest", kFaults, "--select", "open-line"});
    EXPECT_EQ(refused.err.rfind("plycado nest: Part 1 (open-line, at 100.0, 180.0 mm): Cannot "
                                "read the real outline of a curve: ",
                                0),
              0u)
        << refused.err;
}

// Like every refusal, an area that cannot be measured names its shape and place.
TEST_F(PlycadoMessages, AnUnmeasurableAreaNamesTheShape) {
    // A shape beyond the coordinates a region takes.
    const std::string drawing =
        std::string(LUMBRAVA_SOURCE_DIR) + "/tests/geometry/data/sel_colours.svg";
    const CliResult pt = run({"nest", drawing, "--select", "red,huge", "--lang", "pt"});
    EXPECT_EQ(pt.code, 1);
    EXPECT_EQ(pt.err, "plycado nest: Peça 2 (huge, at 0.0, 10.0 mm): Contorno inválido para "
                      "calcular área.\n");
    const CliResult en =
        run({"nest", drawing, "--select", "red,huge", "--lang", "en", "--skip-refused"});
    EXPECT_EQ(en.code, 0) << en.err;
    EXPECT_EQ(en.err, "plycado nest: skipped Part 2 (huge, at 0.0, 10.0 mm): The outline cannot "
                      "be measured for its area.\n");
}

// A drawing with nothing to nest says so of the drawing, not of a selection in an editor.
TEST_F(PlycadoMessages, AnEmptyDrawingSpeaksOfTheDrawing) {
    const std::string dxf = write("empty.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
    for (const auto &[lang, none, line] :
         {std::tuple{"pt", "o desenho não tem formas", "Nenhum objeto do desenho a encaixar."},
          std::tuple{"en", "the drawing holds no shapes", "The drawing has no shapes to nest."}}) {
        const CliResult r = run({"nest", dxf, "--lang", lang});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string("plycado nest: ") + none + "\nplycado nest: " + line + "\n");
    }
}

// The sheet files without --apply, when no part fits: nothing to export, not to apply.
TEST_F(PlycadoMessages, NoPartPlacedWithoutApplyIsNothingToExport) {
    const CliResult r = run({"nest", kFaults, "--select", "square", "--sheet", "20x20", "--margin",
                             "0", "--sheets-svg", file("cut.svg"), "--lang", "en"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "plycado nest: nothing to export: no part fits on a sheet\n");
    EXPECT_FALSE(fs::exists(file("cut.svg")));
}

// Each kind of sheet file gets one line naming the files it wrote.
TEST_F(PlycadoMessages, ExportLinesNameTheFiles) {
    const CliResult r = run({"nest", kFaults, "--select", "blue,red,disc", "--by-color",
                             "--sheets-svg", file("cut"), "--lang", "en"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("2 file(s) exported: " + file("cut_Chapa01.svg") + ", " +
                                file("cut_Chapa02.svg") + "\n"))
        << r.out;
    EXPECT_TRUE(fs::exists(file("cut_Chapa02.svg")));
}

// A write that fails (here beyond the file size limit, as on a full disk): the figures, no
// line claiming files, the failure, and the files written before it taken back.
TEST_F(PlycadoMessages, AFailedWriteSaysWhatBecameOfTheFiles) {
    const std::string drawing =
        write("one.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' "
                         "viewBox='0 0 100 100'><rect id='r1' width='40' height='20'/></svg>");
    write("s.svg", "old sheet");
    // Two KiB: the sheet files fit, the report does not; SIGXFSZ ignored makes it an error.
    const std::string limit = "ulimit -f 2; trap '' XFSZ; ";
    const std::string cmd = "cd '" + home_.string() + "' && bash -c \"" + limit + "LC_ALL=C " +
                            "LOCALAPPDATA=. APPDATA=. exec '" + PLYCADO_EXE +
                            "' nest one.svg --svg s.svg --dxf s.dxf --pdf r.pdf --lang en\"" +
                            " >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string out = slurp(home_ / "out.txt");
    EXPECT_NE(out.find("Total: 1 of 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("exported"), std::string::npos) << out;
    const std::vector<std::string> err = lines(slurp(home_ / "err.txt"));
    ASSERT_EQ(err.size(), 2u) << slurp(home_ / "err.txt");
    EXPECT_EQ(err[0], "plycado nest: Cannot create file \"r.pdf\". File too large");
    EXPECT_EQ(err[1], "plycado nest: 2 file(s) already written taken back: s.svg, s.dxf");
    EXPECT_EQ(slurp(home_ / "s.svg"), "old sheet");
    EXPECT_FALSE(fs::exists(home_ / "s.dxf"));
    EXPECT_FALSE(fs::exists(home_ / "r.pdf"));
}

// The temporary files of "s.svg" in the test's folder.
std::vector<std::string> temporaries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("s.svg.tmp-"))
            names.push_back(entry.path().filename().string());
    return names;
}

// A run killed between writing a file and renaming it over the old one leaves its temporary
// file; the next write of that file removes it, however recent.
TEST_F(PlycadoMessages, TheNextWriteRemovesATemporaryFileOfAKilledRun) {
    const std::string drawing =
        write("one.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' "
                         "viewBox='0 0 100 100'><rect id='r1' width='40' height='20'/></svg>");
    write("s.svg", "old sheet");
    write("s.svg.tmp-k1LLed", "<svg/>");
    CliResult r = run({"nest", drawing, "--svg", file("s.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(temporaries(home_).empty());
    EXPECT_NE(slurp(file("s.svg")), "old sheet");

    // The kill itself, where strace can inject it at the rename.
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    r = run({"nest", drawing, "--svg", file("s.svg")},
            "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
            "-e inject=rename,renameat,renameat2:signal=KILL env ");
    EXPECT_NE(r.code, 0);
    ASSERT_EQ(temporaries(home_).size(), 1u);
    r = run({"nest", drawing, "--svg", file("s.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(temporaries(home_).empty());
}

} // namespace
