/*
 * Runs the vector export command from start to finish with scripted dialogs and a scratch folder,
 * then inspects the recorded dialog calls and the files left on disk. Most tests build a Layout,
 * wrap it in a request, script the save answer and call ExportarVetor, whose result is the number
 * of sheets written. Two plain tests cover the file naming and the list of pieces handed to the
 * writers. Where rsvg-convert or ezdxf is installed, the written files are also opened with it.
 */
#include "output/uNestExport.h"

#include "VectorFixtures.h"
#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"
#include "output/VectorReaders.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

namespace lumbrava::output {
namespace {

using platform::DialogKind;
using testing::pathFrom;
using testing::ScratchDir;

// Sheets of one 10 mm square each; the pieces are owned here, as the window owns them.
struct Layout {
    // Sheets hold raw pointers into this list. Moving a Layout keeps them valid because the pieces
    // live on the heap, but removing a piece here would leave its sheet with a dangling pointer.
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pecas;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> chapas;
};

Layout layoutOf(int sheets) {
    Layout l;
    for (int k = 0; k < sheets; ++k) {
        auto peca = std::make_unique<geometry::TPecaNesting>();
        peca->PathFinal = pathFrom("M0 0 L10 0 L10 10 L0 10 Z");
        // Each sheet's square is shifted by 1 mm, so a file shows which sheet it came from: sheet
        // 1 starts at x = 15 and sheet 12 at x = 26.
        peca->PosXMm = 15 + k;
        peca->PosYMm = 20;
        peca->AlturaRotacionadaMm = 10;
        auto chapa = std::make_unique<geometry::TChapaResultado>();
        chapa->Numero = k + 1;
        chapa->Pecas.push_back(peca.get());
        l.pecas.push_back(std::move(peca));
        l.chapas.push_back(std::move(chapa));
    }
    return l;
}

// Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
// statement, so the file is complete before the export looks at it.
void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected messages are Portuguese, so the language is set before each test.
        i18n::UseLanguage(i18n::kLanguagePt);
        platform::setDialogService(&dialogs);
    }
    // The service is registered by address and `dialogs` dies with the fixture, so the
    // registration has to be cleared first.
    void TearDown() override { platform::setDialogService(nullptr); }

    // Width and height are passed as the text of the input boxes, and `unit` is the number of
    // millimetres in one unit of that text: "122" with 10 means 1220 mm. The sheets are held
    // through unique_ptr and can't be copied, so the request refers to `l`, which must outlive it.
    VectorExportRequest request(const Layout &l, bool svg, std::string width = "1220",
                                std::string height = "2440", double unit = 1) const {
        return {.preMontagemCalculada = true,
                .chapas = l.chapas,
                .senderIsSvgButton = svg,
                .larguraTexto = std::move(width),
                .alturaTexto = std::move(height),
                .fatorUnidade = unit,
                .drawSheetOutline = true};
    }

    // Texts of the message boxes in call order. Yes/No questions are message boxes too, so an
    // empty result also means that no question was asked.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto &call : dialogs.calls(DialogKind::MessageBox))
            texts.push_back(call.text);
        return texts;
    }

    platform::ScriptedDialogs dialogs;
    ScratchDir dir;
};

struct NameCase {
    const char *chosen;
    int index;
    int count;
    VectorFormat format;
    const char *file;
};

// With a single sheet the chosen base name is kept; with more, the one-based sheet number is
// added, padded to two digits and growing when needed, so index 119 of 120 gives Chapa120. The
// extension follows the format, not the chosen name. Only the last extension of the file name is
// replaced: the dot in the folder "/a.b" and the ".v2" in "placa.v2.DXF" both survive.
TEST(VectorSheetFileName, NamesFollowTheSheetCountAndTheFormat) {
    const NameCase cases[] = {
        {"corte.svg", 0, 1, VectorFormat::Svg, "corte.svg"},
        {"corte.svg", 0, 12, VectorFormat::Svg, "corte_Chapa01.svg"},
        {"corte.svg", 11, 12, VectorFormat::Svg, "corte_Chapa12.svg"},
        {"corte.svg", 119, 120, VectorFormat::Svg, "corte_Chapa120.svg"},
        {"corte.svg", 0, 1, VectorFormat::Dxf, "corte.dxf"},
        {"/a.b/corte.svg", 1, 2, VectorFormat::Dxf, "/a.b/corte_Chapa02.dxf"},
        {"/a.b/corte", 0, 1, VectorFormat::Dxf, "/a.b/corte.dxf"},
        {"placa.v2.DXF", 0, 1, VectorFormat::Svg, "placa.v2.svg"},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(VectorSheetFileName(c.chosen, c.index, c.count, c.format), c.file)
            << c.chosen << " " << c.index << "/" << c.count;
}

TEST(VectorEntries, OnePerPieceInListOrderBorrowingThePaths) {
    Layout l = layoutOf(2);
    // Puts the second sheet's piece on the first sheet as well, giving a list of two whose x
    // values, 15 and 16, reveal the order. Its path is then cleared: a piece without a path must
    // still produce an entry, with a null Path, so that entries and pieces keep the same
    // positions.
    l.chapas[0]->Pecas.push_back(l.pecas[1].get());
    l.pecas[1]->PathFinal.reset();
    const TNestVectorEntries entries = VectorEntries(*l.chapas[0]);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Path, l.pecas[0]->PathFinal.get());
    EXPECT_EQ(entries[0].X, 15);
    EXPECT_EQ(entries[0].Y, 20);
    EXPECT_EQ(entries[0].Height, 10);
    EXPECT_EQ(entries[1].Path, nullptr);
    EXPECT_EQ(entries[1].X, 16);
}

TEST_F(ExportCommand, WithoutALayoutAsksForTheCalculationFirst) {
    const Layout two = layoutOf(2);
    const Layout none = layoutOf(0);
    VectorExportRequest notCalculated = request(two, true);
    notCalculated.preMontagemCalculada = false;
    // Covers both ways of having nothing to export: sheets present but the calculated flag off,
    // and the flag on with no sheets. Each must end in the same message, before a save dialog
    // opens.
    for (const VectorExportRequest &r : {notCalculated, request(none, true)}) {
        dialogs.clearCalls();
        EXPECT_EQ(ExportarVetor(r), 0);
        EXPECT_EQ(messages(), std::vector<std::string>{"Calcule o encaixe antes de exportar."});
        EXPECT_TRUE(dialogs.calls(DialogKind::SaveFile).empty());
    }
    EXPECT_TRUE(dir.files().empty());
}

TEST_F(ExportCommand, TwelveSheetsAsSvg) {
    const Layout l = layoutOf(12);
    dialogs.answerSave(dir / "corte.svg");
    EXPECT_EQ(ExportarVetor(request(l, true)), 12);

    const auto saves = dialogs.calls(DialogKind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].save.filter, "SVG (*.svg)|*.svg");
    EXPECT_EQ(saves[0].save.defaultExtension, "svg");
    EXPECT_EQ(saves[0].save.fileName, "PlycadoPro.svg");
    // The chosen name is not what gets written: the export asks about its own files.
    EXPECT_FALSE(saves[0].save.overwritePrompt);
    EXPECT_TRUE(saves[0].save.pathMustExist);
    EXPECT_EQ(messages(), std::vector<std::string>{"12 arquivo(s) exportado(s)."});

    // files() returns sorted names, and two-digit numbers sort in sheet order, so the list can be
    // built by counting up.
    std::vector<std::string> expected;
    for (int k = 1; k <= 12; ++k)
        expected.push_back(platform::formatText("corte_Chapa%.2d.svg", k));
    EXPECT_EQ(dir.files(), expected);
    // Each sheet carries its own piece: sheet 12's square starts at x = 15 + 11.
    EXPECT_NE(testing::slurpFile(dir / "corte_Chapa12.svg").find("d=\"M26.0000 2410.0000 "),
              std::string::npos);
    // The outside reader comes last, so a machine without it still runs all the checks above
    // before the test is marked as skipped.
    if (!testing::haveRsvg())
        GTEST_SKIP() << "rsvg-convert is not installed";
    for (const std::string &f : expected)
        EXPECT_EQ(testing::rsvgFailure(dir / f), "");
}

TEST_F(ExportCommand, DxfChosenUnderAnSvgNameInCentimetres) {
    const Layout l = layoutOf(3);
    dialogs.answerSave(dir / "corte.svg");
    // The boxes hold centimetres, so 122 x 244 with factor 10 must reach the DXF as 1220 x 2440.
    // The chosen name ends in .svg, yet the requested format decides the extension.
    EXPECT_EQ(ExportarVetor(request(l, false, "122", "244", 10)), 3);

    const auto saves = dialogs.calls(DialogKind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].save.filter, "AutoCAD DXF (*.dxf)|*.dxf");
    EXPECT_EQ(saves[0].save.defaultExtension, "dxf");
    EXPECT_EQ(saves[0].save.fileName, "PlycadoPro.dxf");
    EXPECT_EQ(messages(), std::vector<std::string>{"3 arquivo(s) exportado(s)."});
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"corte_Chapa01.dxf", "corte_Chapa02.dxf",
                                                     "corte_Chapa03.dxf"}));

    if (!testing::haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    for (int k = 0; k < 3; ++k) {
        std::string error;
        const auto polylines = testing::ezdxfPolylines(
            dir / platform::formatText("corte_Chapa%.2d.dxf", k + 1), &error);
        ASSERT_TRUE(polylines) << error;
        // The outline of the sheet comes first and the piece second. The piece's lower edge is at
        // y = 20 and it is 10 high, so the path's first point, its top left corner, lands at y =
        // 30.
        ASSERT_EQ(polylines->size(), 2u);
        EXPECT_EQ((*polylines)[0].vertices,
                  "0.0000,0.0000 1220.0000,0.0000 1220.0000,2440.0000 0.0000,2440.0000");
        const std::string x0 = platform::formatText("%d.0000", 15 + k);
        const std::string x1 = platform::formatText("%d.0000", 25 + k);
        EXPECT_EQ((*polylines)[1].vertices,
                  x0 + ",30.0000 " + x1 + ",30.0000 " + x1 + ",20.0000 " + x0 + ",20.0000");
    }
}

TEST_F(ExportCommand, OneSheetKeepsTheChosenNameWithoutTheOutline) {
    const Layout l = layoutOf(1);
    dialogs.answerSave(dir / "corte.svg");
    VectorExportRequest r = request(l, true, "122", "244", 10);
    // Without the outline the sheet size must still appear in the SVG's width and height; only the
    // rectangle goes away.
    r.drawSheetOutline = false;
    EXPECT_EQ(ExportarVetor(r), 1);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"corte.svg"});
    const std::string svg = testing::slurpFile(dir / "corte.svg");
    EXPECT_NE(svg.find("width=\"1220.0000mm\" height=\"2440.0000mm\""), std::string::npos);
    EXPECT_EQ(svg.find("<rect"), std::string::npos);
    EXPECT_EQ(messages(), std::vector<std::string>{"1 arquivo(s) exportado(s)."});
}

// One question names the sheet files that already exist; on No nothing is written.
TEST_F(ExportCommand, OneQuestionNamesTheFilesThatWouldBeReplaced) {
    // `existing` is what lies in the folder beforehand and `asked` the files the question must
    // name. An empty `asked` means that the export goes ahead without asking, as when only
    // corte.svg exists but two numbered files will be written.
    struct Row {
        const char *name;
        int sheets;
        bool svg;
        std::vector<std::string> existing;
        std::vector<std::string> asked;
    };
    const Row rows[] = {
        {"only the chosen name exists", 2, true, {"corte.svg"}, {}},
        {"two of three sheets",
         3,
         true,
         {"corte.svg", "corte_Chapa01.svg", "corte_Chapa03.svg"},
         {"corte_Chapa01.svg", "corte_Chapa03.svg"}},
        {"one DXF sheet under an SVG name", 1, false, {"corte.svg", "corte.dxf"}, {"corte.dxf"}},
    };
    for (const Row &row : rows) {
        // Each row starts from an empty folder, since files from the row before would change what
        // counts as existing.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        for (const std::string &file : row.existing)
            writeText(dir / file, "old");
        dialogs.clearCalls();
        dialogs.answerSave(dir / "corte.svg");
        if (!row.asked.empty())
            dialogs.answerMessage(platform::DialogResult::No);
        const int written = ExportarVetor(request(layoutOf(row.sheets), row.svg));

        std::vector<platform::DialogCall> questions;
        // The closing message is a message box too, so questions are told apart by their Yes/No
        // buttons.
        for (const auto &call : dialogs.calls(DialogKind::MessageBox))
            if (call.buttons == platform::MessageButtons::YesNo)
                questions.push_back(call);
        if (row.asked.empty()) {
            EXPECT_TRUE(questions.empty()) << row.name;
            EXPECT_EQ(written, row.sheets) << row.name;
            continue;
        }
        ASSERT_EQ(questions.size(), 1u) << row.name;
        // The heading's line break and the one before each file leave a blank line, followed by
        // one full path per line.
        std::string text = "Estes arquivos já existem. Substituí-los?\n";
        for (const std::string &file : row.asked)
            text += "\n" + dir / file;
        EXPECT_EQ(questions[0].text, text) << row.name;
        EXPECT_EQ(questions[0].icon, platform::MessageIcon::Warning) << row.name;
        EXPECT_EQ(written, 0) << row.name;
        // The two calls are the save dialog and the question.
        EXPECT_EQ(dialogs.calls().size(), 2u) << "no message after No: " << row.name;
        std::vector<std::string> untouched = row.existing;
        std::sort(untouched.begin(), untouched.end());
        EXPECT_EQ(dir.files(), untouched) << row.name;
        for (const std::string &file : row.existing)
            EXPECT_EQ(testing::slurpFile(dir / file), "old") << row.name << " " << file;
    }
}

TEST_F(ExportCommand, YesReplacesTheNamedFilesAndAManyNamesQuestionStaysShort) {
    for (int k = 1; k <= 12; ++k)
        writeText(dir / platform::formatText("corte_Chapa%.2d.svg", k), "old");
    dialogs.answerSave(dir / "corte.svg");
    dialogs.answerMessage(platform::DialogResult::Yes);
    EXPECT_EQ(ExportarVetor(request(layoutOf(12), true)), 12);
    const auto boxes = dialogs.calls(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2u);
    // The question lists ten files and sums up the rest: 12 existing files give ten names and
    // "(+2)".
    EXPECT_NE(boxes[0].text.find(dir / "corte_Chapa10.svg\n... (+2)"), std::string::npos)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("corte_Chapa11"), std::string::npos);
    EXPECT_EQ(boxes[1].text, "12 arquivo(s) exportado(s).");
    // Sheet 12 was only counted in the question, not named, but Yes covers it as well and its old
    // content is gone.
    EXPECT_NE(testing::slurpFile(dir / "corte_Chapa12.svg").find("<svg"), std::string::npos);
}

TEST_F(ExportCommand, BoxTextThatIsNoNumberWritesNothing) {
    const Layout l = layoutOf(2);
    // Covers an empty box, letters, a number with a trailing letter and a lone blank, in either
    // box. Any of them must raise ConvertError, with no message and no file.
    const std::pair<const char *, const char *> boxes[] = {
        {"", "244"}, {"122", "abc"}, {"12.5x", "1"}, {"1220", " "}};
    for (const auto &[width, height] : boxes) {
        dialogs.clearCalls();
        dialogs.answerSave(dir / "corte.svg");
        EXPECT_THROW(ExportarVetor(request(l, true, width, height)), ConvertError)
            << "'" << width << "' x '" << height << "'";
        EXPECT_TRUE(messages().empty());
    }
    EXPECT_TRUE(dir.files().empty());
}

TEST_F(ExportCommand, CancelWritesAndShowsNothing) {
    const Layout l = layoutOf(2);
    dialogs.answerSave(std::nullopt);
    EXPECT_EQ(ExportarVetor(request(l, false)), 0);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].kind, DialogKind::SaveFile);
    EXPECT_TRUE(dir.files().empty());
}

TEST_F(ExportCommand, BoxTextsFollowADecimalCommaLocale) {
    // Copied into a string because the pointer returned by setlocale may be overwritten by the
    // next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not available";
    const Layout l = layoutOf(1);
    dialogs.answerSave(dir / "corte.svg");
    // The boxes are read with the locale's comma: 122,5 cm becomes 1225 mm and 244,25 cm becomes
    // 2442.5 mm. The SVG must keep the decimal point whatever the locale, hence the check that it
    // contains no comma at all.
    const int written = ExportarVetor(request(l, true, "122,5", "244,25", 10));
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(written, 1);
    const std::string svg = testing::slurpFile(dir / "corte.svg");
    EXPECT_NE(svg.find("width=\"1225.0000mm\" height=\"2442.5000mm\""), std::string::npos);
    EXPECT_EQ(svg.find(','), std::string::npos);
}

TEST_F(ExportCommand, AFailedSheetStopsTheExportAndKeepsTheEarlierFiles) {
    const Layout l = layoutOf(3);
    // A folder in the way of the second sheet's file.
    std::filesystem::create_directory(dir / "corte_Chapa02.svg");
    dialogs.answerSave(dir / "corte.svg");
    EXPECT_THROW(ExportarVetor(request(l, true)), FileError);
    // Neither a question about the folder nor a closing message may appear.
    EXPECT_TRUE(messages().empty());
    // Sheets are written in order: the first file stays, the second entry is the blocking folder,
    // and the third sheet is never reached.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"corte_Chapa01.svg", "corte_Chapa02.svg"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "corte_Chapa02.svg"));
}

} // namespace
} // namespace lumbrava::output
