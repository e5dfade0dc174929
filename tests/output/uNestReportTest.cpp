/*
 * Checks the cutting report from its parts up to the finished file. Layout makes sheets with
 * pieces and a matching ReportInput; LinhasRelatorio turns that into summary lines,
 * EscalaRelatorio gives the scale and PaginaChapa draws a sheet with it. GerarRelatorioPdf is run
 * against scripted dialogs, which stand in for the user and record what was shown. Tests address
 * summary lines by index, so a line added at the top shifts many expectations. Locale and dialog
 * service are process-wide, and their fixtures restore or clear them.
 */
#include "output/uNestReport.h"

#include "bindings/svgdoc/SvgDocument.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "i18n/uNestI18n.h"
#include "output/uNestPdf.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace lumbrava::output {
namespace {

namespace fs = std::filesystem;
using geometry::TChapaResultado;
using geometry::TPecaNesting;
using platform::DialogKind;

// Sheets of a computed layout on 1220 x 2440 mm stock, with the pieces they point to.
struct Layout {
    // Owns the pieces, while the sheets hold plain pointers to them. Each piece is allocated on
    // its own, so the pointers stay valid when this vector grows.
    std::vector<std::unique_ptr<TPecaNesting>> pieces;
    ChapasCalculadas sheets;

    // A sheet of `count` pieces of `width` x `height` mm, the first at (x, y), with `area` mm²
    // of pieces in all.
    TChapaResultado &addSheet(int count, double area, double width = 80, double height = 50,
                              double x = 100, double y = 200) {
        auto sheet = std::make_unique<TChapaResultado>();
        sheet->Numero = static_cast<int>(sheets.size()) + 1;
        sheet->AreaUtilMm = area;
        // Percentage of the 1220 x 2440 stock. The area is the caller's figure and is not computed
        // from the pieces: 900000 mm² gives 30.23 even for five pieces of 80 x 50.
        sheet->Aproveitamento = area * 100 / (1220.0 * 2440.0);
        for (int i = 0; i < count; ++i) {
            auto piece = std::make_unique<TPecaNesting>();
            piece->Encaixou = true;
            piece->IndiceChapa = sheet->Numero;
            // Pieces stand in a row with 20 mm between them; with the default sizes they start at
            // x = 100, 200, 300.
            piece->PosXMm = x + i * (width + 20);
            piece->PosYMm = y;
            piece->LarguraRotacionadaMm = width;
            piece->AlturaRotacionadaMm = height;
            piece->PathFinal = std::make_unique<gdiplus::GraphicsPath>();
            piece->PathFinal->AddRectangle(
                gdiplus::RectF(0, 0, static_cast<float>(width), static_cast<float>(height)));
            sheet->Pecas.push_back(piece.get());
            pieces.push_back(std::move(piece));
        }
        sheets.push_back(std::move(sheet));
        // The sheet is allocated on its own too, so the reference stays usable after further
        // calls.
        return *sheets.back();
    }

    // `loaded` is independent of the pieces on the sheets, so a test can have more pieces selected
    // than placed. The stock size is given as text, as a user types it.
    ReportInput input(std::size_t loaded) const {
        ReportInput in{.sheets = sheets};
        in.preAssemblyDone = true;
        in.loadedPieces = loaded;
        in.material = "ACM 122 x 244";
        in.widthText = "1220";
        in.heightText = "2440";
        return in;
    }
};

int countOf(const std::string &text, const std::string &what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Origin and size as one string of four decimals, which hides rounding noise in the last binary
// digits.
std::string box(const ReportScale &r) {
    return FormatPdfNumber(r.ox) + " " + FormatPdfNumber(r.oy) + " " + FormatPdfNumber(r.w) + " " +
           FormatPdfNumber(r.h);
}

// The smaller of 495 / width and 580 / height is the scale, and the rest is split evenly on both
// sides. For 1220 x 2440 it is 580 / 2440, the drawn width is 290, and x starts at 50 + (495 -
// 290) / 2 = 152.5. For 3000 x 1500 the width decides, and the sheet is centred in height.
TEST(EscalaRelatorio, FitsTheSheetInto495By580Points) {
    struct Case {
        double width, height, scale;
        const char *box;
    };
    const Case cases[] = {
        {1220, 2440, 580.0 / 2440.0, "152.5000 80.0000 290.0000 580.0000"},
        {3000, 1500, 0.165, "50.0000 246.2500 495.0000 247.5000"},
        {495, 580, 1, "50.0000 80.0000 495.0000 580.0000"},
    };
    for (const Case &c : cases) {
        const ReportScale r = EscalaRelatorio(c.width, c.height);
        EXPECT_NEAR(r.s, c.scale, 1e-12) << c.width << " x " << c.height;
        EXPECT_EQ(box(r), c.box);
    }
    // Sizes without a usable scale raise: zero, negative, not a number and infinite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [w, h] : {std::pair{0.0, 2440.0},
                        {1220.0, -1.0},
                        {nan, 10.0},
                        {std::numeric_limits<double>::infinity(), 10.0}})
        EXPECT_THROW(EscalaRelatorio(w, h), ArgumentError) << w << " x " << h;
}

// Placed pieces are counted on the sheets, 5 + 3 = 8, and the other 2 of the 10 selected are
// reported as not placed. The overall usage is 1500000 mm² over two sheets of 2976800 mm², which
// is 25.19%.
TEST(LinhasRelatorio, SummarisesTheLayout) {
    Layout layout;
    layout.addSheet(5, 900000);
    layout.addSheet(3, 600000);
    ReportInput in = layout.input(10);
    in.approximatedContours = 0;
    EXPECT_EQ(LinhasRelatorio(in, "05/03/2026 09:07"),
              (std::vector<std::string>{
                  "RESUMO DE APROVEITAMENTO - Plycado Pro",
                  "05/03/2026 09:07",
                  "",
                  "Material: ACM 122 x 244",
                  "Medidas: 1220 x 2440 mm",
                  "Chapas utilizadas: 2",
                  "Peças: 8 encaixadas / 10 selecionadas / 2 não encaixadas",
                  "Aproveitamento geral estimado: 25.19%",
                  "Área de peças: 1.500 m²",
                  "",
                  "Chapa 1 | Peças: 5 | Aproveitamento: 30.23% | Área: 0.900 m²",
                  "Chapa 2 | Peças: 3 | Aproveitamento: 20.16% | Área: 0.600 m²",
                  "",
                  "Estimativa por contornos amostrados; vazados descontados da área.",
                  "Objetos aproximados por retângulos: 0.",
                  "Sobras incluem bordas e espaçamentos. Pré-montagem sujeita à conferência.",
              }));
}

TEST(LinhasRelatorio, DisplayUnitShowsTheTypedSizesAndComputesInMillimetres) {
    Layout layout;
    layout.addSheet(5, 900000);
    layout.addSheet(3, 600000);
    ReportInput in = layout.input(8);
    in.widthText = "122";
    in.heightText = "244";
    // 122 typed in centimetres times 10 is 1220 mm, so the usage stays at 25.19%. Without the
    // factor the stock would be a hundred times too small.
    in.unitFactor = 10;
    in.unitSymbol = "cm";
    const std::vector<std::string> lines = LinhasRelatorio(in, "");
    EXPECT_EQ(lines[4], "Medidas: 122 x 244 cm");
    EXPECT_EQ(lines[6], "Peças: 8 encaixadas / 8 selecionadas / 0 não encaixadas");
    EXPECT_EQ(lines[7], "Aproveitamento geral estimado: 25.19%");
}

// With no sheet there is no stock area to divide by, and the usage must still read 0.00%. The
// blank lines around the empty sheet list both remain, which makes 14 lines.
TEST(LinhasRelatorio, NoSheetsReadAsNoUsage) {
    Layout layout;
    const std::vector<std::string> lines = LinhasRelatorio(layout.input(3), "");
    EXPECT_EQ(lines[5], "Chapas utilizadas: 0");
    EXPECT_EQ(lines[6], "Peças: 0 encaixadas / 3 selecionadas / 3 não encaixadas");
    EXPECT_EQ(lines[7], "Aproveitamento geral estimado: 0.00%");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "Estimativa por contornos amostrados; vazados descontados da área.");
}

TEST(LinhasRelatorio, ClosesWithThePiecesNotPlaced) {
    // Gives one piece a shape with an id, since the closing list names pieces by it. The third
    // piece has no shape and gets a replacement text.
    auto doc = svgdoc::SvgDocument::fromText(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='10mm'>"
        "<rect id='p-7' width='5' height='5'/></svg>");
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pieces;
    for (int i = 0; i < 3; ++i)
        pieces.push_back(std::make_unique<geometry::TPecaNesting>());
    pieces[0]->Encaixou = true;
    pieces[1]->ShapeRef = doc->shapeById("p-7");
    pieces[1]->MotivoNaoEncaixe = geometry::TMotivoNaoEncaixe::MaiorQueChapa;
    // Copies are numbered from 0 here and from 1 in the report, so 1 is shown as "cópia 2". The
    // second piece keeps the default and shows no copy number.
    pieces[2]->Copia = 1;
    pieces[2]->MotivoNaoEncaixe = geometry::TMotivoNaoEncaixe::SemEspaco;
    Layout layout;
    layout.addSheet(1, 1000);
    ReportInput in = layout.input(3);
    in.pieces = &pieces;
    const std::vector<std::string> lines = LinhasRelatorio(in, "");
    // One sheet makes 15 lines; a blank line, the heading and two pieces bring it to 19.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[14], "Sobras incluem bordas e espaçamentos. Pré-montagem sujeita à conferência.");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 15, lines.end()),
              (std::vector<std::string>{
                  "",
                  "Peças não encaixadas: 2",
                  "p-7: maior que a área útil da chapa em todos os ângulos tentados",
                  "sem identificação (cópia 2): sem espaço em nenhuma chapa da sua cor",
              }));
    // The input holds a pointer to this vector, so shortening it changes what the next call sees.
    pieces.resize(1); // everything placed: no closing list
    EXPECT_EQ(LinhasRelatorio(in, "").size(), 15u);
}

TEST(LinhasRelatorio, ASheetBoxThatIsNoNumberRaises) {
    Layout layout;
    layout.addSheet(1, 1000);
    ReportInput in = layout.input(1);
    // The text starts with a valid number, yet it must raise and not be read as 24.
    in.heightText = "24x0";
    EXPECT_THROW(LinhasRelatorio(in, ""), ConvertError);
}

// With the scale 0.2377 the piece at x = 100 starts at 152.5 + 100 * 0.2377 = 176.27. Positions on
// the sheet count upwards from its lower edge, while the outline's own points count downwards: the
// outline's y = 0 is the piece's upper edge, at 80 + (200 + 50) * 0.2377 = 139.43. The sheet's
// rectangle also clips the pieces, and Q ends that clipping.
TEST(PaginaChapa, DrawsTheSheetAndItsPiecesToScale) {
    Layout layout;
    TChapaResultado &sheet = layout.addSheet(2, 1830816);
    // The heading still says 2 pieces, because it counts the sheet's list and not the outlines
    // drawn.
    layout.pieces[1]->PathFinal.reset(); // a piece without outline draws nothing
    sheet.Numero = 3;
    EXPECT_EQ(PaginaChapa(sheet, EscalaRelatorio(1220, 2440)),
              "0.12 0.16 0.23 rg BT /F1 16 Tf 42 716 Td (Chapa 3) Tj ET\n"
              "BT /F1 10 Tf 42 696 Td (2 pecas | Aproveitamento: 61.50%) Tj ET\n"
              "q 1 1 1 rg 0.22 0.32 0.46 RG 0.8 w 152.5000 80.0000 290.0000 580.0000 re B\n"
              "152.5000 80.0000 290.0000 580.0000 re W n\n"
              "0.90 0.97 0.96 rg 0.05 0.40 0.38 RG 0.45 w\n"
              "176.2705 139.4262 m\n"
              "195.2869 139.4262 l\n"
              "195.2869 127.5410 l\n"
              "176.2705 127.5410 l\n"
              "h\n"
              "B*\n"
              "Q\n");
}

// A piece's open lines (a slit across its middle) are stroked where the piece is drawn.
TEST(PaginaChapa, StrokesAPiecesOpenLinesOverIt) {
    Layout layout;
    TChapaResultado &sheet = layout.addSheet(1, 4000);
    layout.pieces[0]->LinhasFinais = std::make_unique<gdiplus::GraphicsPath>();
    // The slit uses the piece's own coordinates: x = 40 lands at 152.5 + (100 + 40) * 0.2377 =
    // 185.78. It comes after B*, as the fill would cover it otherwise.
    layout.pieces[0]->LinhasFinais->AddLine(40, 0, 40, 50);
    const std::string page = PaginaChapa(sheet, EscalaRelatorio(1220, 2440));
    EXPECT_TRUE(page.ends_with("h\nB*\n185.7787 139.4262 m\n185.7787 127.5410 l\nS\nQ\n")) << page;
}

// Sheet page and summary print the same percentage, so both must round it alike or the report
// would contradict itself.
TEST(PaginaChapa, AnExactHalfRoundsAwayFromZeroLikeTheSummary) {
    Layout layout;
    TChapaResultado &sheet = layout.addSheet(1, 4000);
    sheet.Aproveitamento = 12.125; // exact in binary: to-even rounding would give 12.12
    EXPECT_NE(PaginaChapa(sheet, EscalaRelatorio(1220, 2440)).find("Aproveitamento: 12.13%)"),
              std::string::npos);
    EXPECT_EQ(LinhasRelatorio(layout.input(1), "")[10],
              "Chapa 1 | Peças: 1 | Aproveitamento: 12.13% | Área: 0.004 m²");
}

TEST(TextoDataHora, DayMonthYearHoursMinutes) {
    std::tm when{};
    when.tm_mday = 5;
    // Months in std::tm count from 0 and years from 1900, so 2 and 126 stand for March 2026.
    when.tm_mon = 2;
    when.tm_year = 126;
    when.tm_hour = 9;
    when.tm_min = 7;
    EXPECT_EQ(TextoDataHora(when), "05/03/2026 09:07");
}

// Sets the whole process locale for one test; the summary then follows its decimal comma.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change is tried, because TearDown also runs after a skipped SetUp and
        // needs the old name.
        old_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "de_DE.UTF-8 is not available";
    }
    void TearDown() override { std::setlocale(LC_ALL, old_.c_str()); }
    std::string old_;
};

// The summary is text for people and follows the locale. A sheet page is made of PDF operators,
// where a comma is no decimal sign, so its numbers keep the full stop, and so does the percentage
// in its heading.
TEST_F(GermanLocale, SummaryUsesTheCommaAndSheetPagesTheFullStop) {
    Layout layout;
    layout.addSheet(5, 900000);
    layout.addSheet(3, 600000);
    const ReportInput in = layout.input(10);
    const std::vector<std::string> lines = LinhasRelatorio(in, "");
    EXPECT_EQ(lines[7], "Aproveitamento geral estimado: 25,19%");
    EXPECT_EQ(lines[8], "Área de peças: 1,500 m²");
    EXPECT_EQ(lines[10], "Chapa 1 | Peças: 5 | Aproveitamento: 30,23% | Área: 0,900 m²");
    const std::string page = PaginaChapa(*layout.sheets[0], EscalaRelatorio(1220, 2440));
    EXPECT_NE(page.find("(5 pecas | Aproveitamento: 30.23%)"), std::string::npos) << page;
    EXPECT_NE(page.find("152.5000 80.0000 290.0000 580.0000 re W n"), std::string::npos);

    std::tm when{};
    when.tm_mday = 31;
    when.tm_mon = 11;
    when.tm_year = 125;
    when.tm_hour = 23;
    when.tm_min = 59;
    // The date takes the locale's own order and separators, not only its digits.
    EXPECT_EQ(TextoDataHora(when), "31.12.2025 23:59");
}

// The command with scripted dialogs, Portuguese texts and a folder of its own.
class GerarRelatorio : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare Portuguese messages, so the language is set here and does not depend
        // on the tests run before.
        i18n::UseLanguage(i18n::kLanguagePt);
        platform::setDialogService(&dialogs_);
        dir_ = fs::temp_directory_path() /
               ("lumbrava-report-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The service was given a pointer to a member of this fixture, which must not stay
        // registered once the fixture is gone.
        platform::setDialogService(nullptr);
        fs::remove_all(dir_);
    }
    bool folderEmpty() const { return fs::is_empty(dir_); }

    platform::ScriptedDialogs dialogs_;
    fs::path dir_;
};

// The flag decides, not the sheets: the layout has a sheet and is still refused. The single
// recorded call shows that no save dialog was opened.
TEST_F(GerarRelatorio, WithoutALayoutOnlyAsksToCalculate) {
    Layout layout;
    layout.addSheet(1, 1000);
    ReportInput in = layout.input(1);
    in.preAssemblyDone = false;
    EXPECT_EQ(GerarRelatorioPdf(in), std::nullopt);
    ASSERT_EQ(dialogs_.calls().size(), 1u);
    EXPECT_EQ(dialogs_.calls()[0].kind, DialogKind::MessageBox);
    EXPECT_EQ(dialogs_.calls()[0].text, "Calcule o encaixe antes de gerar o relatório.");
}

TEST_F(GerarRelatorio, CancellingWritesAndShowsNothing) {
    Layout layout;
    layout.addSheet(1, 1000);
    // An empty answer stands for the user closing the save dialog. With one call recorded in all,
    // no message can have followed it.
    dialogs_.answerSave(std::nullopt);
    EXPECT_EQ(GerarRelatorioPdf(layout.input(1)), std::nullopt);
    ASSERT_EQ(dialogs_.calls().size(), 1u);
    const platform::DialogCall &save = dialogs_.calls()[0];
    EXPECT_EQ(save.kind, DialogKind::SaveFile);
    EXPECT_EQ(save.save.filter, "Documento PDF|*.pdf");
    EXPECT_EQ(save.save.defaultExtension, "pdf");
    EXPECT_EQ(save.save.fileName, "Plycado-Pro-relatorio.pdf");
    EXPECT_TRUE(save.save.overwritePrompt);
    EXPECT_TRUE(save.save.pathMustExist);
    EXPECT_TRUE(folderEmpty());
}

// The summary of one sheet fits on one page and the sheet takes the second. The usage is 4000 /
// 2976800, or 0.13%.
TEST_F(GerarRelatorio, OneSheetGivesTwoPagesThatRealReadersOpen) {
    REQUIRE_PDF_READERS();
    Layout layout;
    layout.addSheet(1, 4000);
    const std::string file = (dir_ / "relatorio.pdf").string();
    dialogs_.answerSave(file);
    EXPECT_EQ(GerarRelatorioPdf(layout.input(1)), file);
    const auto messages = dialogs_.calls(DialogKind::MessageBox);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Relatório salvo em: " + file);

    const std::string text = lumbrava::testing::readPdfWithReaders(file, 2);
    for (const char *line : {"RESUMO DE APROVEITAMENTO - Plycado Pro", "Material: ACM 122 x 244",
                             "Medidas: 1220 x 2440 mm", "Chapas utilizadas: 1",
                             "Peças: 1 encaixadas / 1 selecionadas / 0 não encaixadas",
                             "Objetos aproximados por retângulos: 0.", "Chapa 1",
                             "1 pecas | Aproveitamento: 0.13%", "Pagina 1 / 2", "Pagina 2 / 2"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(GerarRelatorio, AFailedReportLeavesTheOldFileAndShowsNoSavedMessage) {
    Layout layout;
    layout.addSheet(1, 1000);
    const fs::path file = dir_ / "relatorio.pdf";
    platform::writeFileAtomically(file.string(), "old");
    ReportInput in = layout.input(1);
    // A width that is no number makes the summary raise. This has to happen before the chosen file
    // is touched, so its old content survives.
    in.widthText = "abc";
    dialogs_.answerSave(file.string());
    EXPECT_THROW(GerarRelatorioPdf(in), ConvertError);
    EXPECT_TRUE(dialogs_.calls(DialogKind::MessageBox).empty());
    EXPECT_EQ(platform::readFileBytes(file.string()), "old");
}

TEST_F(GerarRelatorio, CentimetresAndACyrillicMaterialInTheWrittenFile) {
    // Text is read back by real PDF readers, which also shows that the Cyrillic material can be
    // extracted from the embedded font.
    REQUIRE_PDF_READERS();
    Layout layout;
    layout.addSheet(2, 900000);
    layout.addSheet(1, 600000);
    ReportInput in = layout.input(3);
    in.material = "Фанера 18 мм";
    in.widthText = "122";
    in.heightText = "244";
    in.unitFactor = 10;
    in.unitSymbol = "cm";
    const fs::path file = dir_ / "cm.pdf";
    // Writes directly to the path, without the dialogs that GerarRelatorioPdf puts around it.
    EscreverRelatorio(file.string(), in);
    const std::string bytes = *platform::readFileBytes(file.string());
    // Page streams are not compressed, so operators can be counted in the raw file: one clipping
    // rectangle for each of the two sheets. The summary page makes the third.
    EXPECT_EQ(countOf(bytes, "152.5000 80.0000 290.0000 580.0000 re W n"), 2);
    const std::string text = lumbrava::testing::readPdfWithReaders(file, 3);
    for (const char *line : {"Material: Фанера 18 мм", "Medidas: 122 x 244 cm",
                             "Aproveitamento geral estimado: 25.19%", "Pagina 3 / 3"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
} // namespace lumbrava::output
