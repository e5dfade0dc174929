/*
 * Builds PDFs in memory from text lines and drawing operators, takes them apart again and compares
 * the pieces with exact text. parsePdf follows the cross-reference table to the numbered objects;
 * content, shownLines and shownGlyphLines then narrow a page down to its shown strings. Object
 * numbers follow from the page order (three shared objects, a page and its stream in turn, then
 * five for the Unicode font), so tests address objects by index. Escaping, encoding, number
 * formatting and path operators are tested on their own, and a fixture with a temporary folder
 * covers files on disk. The language is shared state that a test must put back.
 */
#include "output/uNestPdf.h"

#include "output/uNestPdfFont.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "i18n/uNestI18n.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace lumbrava::output {
namespace {

namespace fs = std::filesystem;
using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::PointF;

// The objects of a PDF written by BuildNestPdf, found through its cross-reference table; every
// offset, the table's own position and every stream length are checked on the way.
struct ParsedPdf {
    std::vector<std::string> bodies; // object i is bodies[i - 1]
    // Counts the free entry 0 too, so it is one more than the number of bodies: five objects give
    // 6.
    int size = 0;                    // the trailer's /Size

    // The content stream of page k (object 2k + 5).
    std::string content(int k) const {
        // Page 0 has its stream in object 5, which is bodies[4]; page 1 in object 7, bodies[6].
        // at() throws for a page that does not exist instead of reading past the end.
        const std::string &body = bodies.at(static_cast<std::size_t>(2 * k + 4));
        const std::size_t start = body.find("stream\n") + 7;
        // Only the closing keyword is cut off. The stream's last line feed stays, so a test can
        // match the final operator together with its line end.
        return body.substr(start, body.size() - start - std::string("endstream").size());
    }
};

// Reads the decimal digits from `at` up to the first other character, so it can point into the
// middle of a file. Leading zeros do no harm: the table entry 0000000009 gives 9. With no digit at
// that place the result is 0.
std::size_t number(const std::string &text, std::size_t at) {
    std::size_t value = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

// Starts from the end of the file, as PDF readers do: startxref gives the table, the table gives
// the objects. Mismatches are recorded with EXPECT and parsing goes on, so one bad file can report
// several. Only a missing startxref ends it early, with no objects, because no position is known
// then.
ParsedPdf parsePdf(const std::string &pdf) {
    ParsedPdf parsed;
    EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n"));
    EXPECT_TRUE(pdf.ends_with("\n%%EOF\n"));
    const std::size_t startxref = pdf.rfind("startxref\n");
    if (startxref == std::string::npos) {
        ADD_FAILURE() << "no startxref";
        return parsed;
    }
    // The ten characters of "startxref\n" are skipped to reach the table's byte offset; below, the
    // seven of "xref\n0 " are skipped to reach the entry count.
    const std::size_t xref = number(pdf, startxref + 10);
    EXPECT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
    const std::size_t entries = number(pdf, xref + 7);
    std::size_t at = pdf.find('\n', xref + 7) + 1;
    EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
    at += 20;
    std::vector<std::size_t> offsets;
    // A table entry is exactly 20 bytes: ten digits of offset and ten characters for generation,
    // state and line end. The fixed width lets the loop step by 20 and leaves `at` on the trailer
    // after the last entry. Entry 0 is the free one checked above, so counting starts at 1.
    for (std::size_t i = 1; i < entries; ++i, at += 20) {
        const std::string entry = pdf.substr(at, 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n") << entry;
        offsets.push_back(number(entry, 0));
    }
    EXPECT_EQ(pdf.compare(at, 8, "trailer\n"), 0);
    const std::string trailer = pdf.substr(at + 8, startxref - at - 8);
    // The whole trailer is compared, so an additional key or a root other than object 1 fails
    // here.
    EXPECT_EQ(trailer, "<< /Size " + std::to_string(entries) + " /Root 1 0 R >>\n");
    parsed.size = static_cast<int>(entries);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::string head = std::to_string(i + 1) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offsets[i], head.size(), head), 0) << "object " << i + 1;
        const std::size_t start = offsets[i] + head.size();
        // The line feed before endobj belongs to the separator, not to the body, so bodies can be
        // compared without a trailing line end.
        const std::size_t end = pdf.find("\nendobj\n", start);
        std::string body = pdf.substr(start, end - start);
        if (body.starts_with("<< /Length ")) {
            const std::size_t length = number(body, 11);
            // The marker " >>\nstream\n" has 11 characters, so `data` is the first byte of the
            // stream. Adding the declared length must land exactly on what closes the stream; a
            // length counted in characters before encoding would miss it.
            const std::size_t data = body.find(" >>\nstream\n") + 11;
            if (body.find("/Length1 ") == std::string::npos) {
                // Text streams end with their own line feed.
                EXPECT_EQ(body.substr(data + length), "endstream") << "object " << i + 1;
                EXPECT_EQ(body[data + length - 1], '\n');
            } else {
                // A font program is binary: a line feed of its own follows it.
                EXPECT_EQ(body.substr(data + length), "\nendstream") << "object " << i + 1;
                // /Length1 is the font program's size when unpacked. It equals /Length because the
                // program is stored without compression.
                EXPECT_EQ(number(body, body.find("/Length1 ") + 9), length);
            }
        }
        parsed.bodies.push_back(std::move(body));
    }
    return parsed;
}

int countOf(const std::string &text, const std::string &what) {
    int n = 0;
    // The search moves on by one character, not by the length of the match, so overlapping matches
    // would count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The text-line operators of a content stream, without "(" and ") Tj T*".
std::vector<std::string> shownLines(const std::string &content) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // The parenthesis of a body line follows a line feed, while header and footer strings follow
    // "Td " within a line and are passed over. The search resumes at the closing operator because
    // its own line feed is the one before the next line. The pieces keep their backslash escapes.
    while ((at = content.find("\n(", at)) != std::string::npos) {
        const std::size_t end = content.find(") Tj T*\n", at);
        out.push_back(content.substr(at + 2, end - at - 2));
        at = end;
    }
    return out;
}

// Without any text there is still one page with header and footer. The objects come in a fixed
// order: catalog, page tree, font, page, content stream.
TEST(WriteNestPdf, EmptyDocumentIsOnePageOfFiveObjects) {
    const std::string pdf = BuildNestPdf({});
    const ParsedPdf parsed = parsePdf(pdf);
    EXPECT_EQ(parsed.size, 6);
    ASSERT_EQ(parsed.bodies.size(), 5u);
    // Object 1 starts at byte 9, directly after the nine bytes of "%PDF-1.4\n".
    EXPECT_NE(pdf.find("xref\n0 6\n0000000000 65535 f \n0000000009 00000 n \n"), std::string::npos);
    EXPECT_EQ(parsed.bodies[0], "<< /Type /Catalog /Pages 2 0 R >>");
    EXPECT_EQ(parsed.bodies[1], "<< /Type /Pages /Count 1 /Kids [4 0 R ] >>");
    EXPECT_EQ(parsed.bodies[2],
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(parsed.bodies[3], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                                "<< /Font << /F1 3 0 R >> >> /Contents 5 0 R >>");
    // The dark header band starts at 748 and is 94 high, so it ends at 842, the upper edge of the
    // page.
    const std::string c = parsed.content(0);
    EXPECT_TRUE(c.starts_with("0.055 0.09 0.17 rg 0 748 595 94 re f\n"
                              "0.12 0.83 0.69 rg 42 775 26 26 re f\n"
                              "0.055 0.09 0.17 rg\n"));
    // The body block opens and closes without a line in it, between header and footer. The match
    // stops at the parenthesis after "330 35 Td", so the wording of that footer text is left open.
    EXPECT_NE(c.find("h f\n1 1 1 rg BT /F1 22 Tf 82 791 Td (Plycado Pro) Tj ET\n"
                     "0.70 0.78 0.87 rg BT /F1 10 Tf 82 771 Td (RELATORIO DE PRODUCAO) Tj ET\n"
                     "0.12 0.16 0.23 rg BT /F1 10 Tf 42 724 Td 14 TL\nET\n"
                     "0.75 0.80 0.85 RG 0.5 w 42 52 m 553 52 l S\n"
                     "0.30 0.35 0.42 rg BT /F1 9 Tf 42 35 Td (Pagina 1 / 1) Tj ET\n"
                     "BT /F1 9 Tf 330 35 Td ("),
              std::string::npos)
        << c;
    EXPECT_TRUE(c.ends_with(") Tj ET\n"));
}

TEST(WriteNestPdf, LinesAreCutAt86CharactersAndSet46ToAPage) {
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        std::vector<std::size_t> perPage; // wrapped lines on each text page
    };
    const std::string longLine = std::string(86, 'a') + std::string(86, 'b') + std::string(28, 'c');
    // 86 two-byte characters still make one line: the cut counts characters, not bytes.
    std::string accented;
    // The letter takes two bytes in UTF-8, so this string has 172 bytes but 86 characters. A cut
    // by bytes would split it in two.
    for (int i = 0; i < 86; ++i)
        accented += "ç";
    const std::vector<Case> cases{
        {"46 lines fill one page", std::vector<std::string>(46, "x"), {46}},
        {"47 lines make two pages", std::vector<std::string>(47, "x"), {46, 1}},
        {"empty lines count", std::vector<std::string>(3, ""), {3}},
        {"200 characters make three lines", {longLine}, {3}},
        {"86 accented characters make one line", {accented, accented + "é"}, {3}},
        {"172 characters end with an empty rest", {std::string(172, 'a')}, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedPdf parsed = parsePdf(BuildNestPdf(c.lines));
        // Three shared objects and two for each page: 47 lines need two pages, so 3 + 2 * 2 = 7.
        // ASSERT ends the test here, since the loop below would ask for pages that are not there.
        ASSERT_EQ(parsed.bodies.size(), 3 + 2 * c.perPage.size());
        for (std::size_t k = 0; k < c.perPage.size(); ++k)
            EXPECT_EQ(shownLines(parsed.content(static_cast<int>(k))).size(), c.perPage[k]);
    }
    EXPECT_EQ(shownLines(parsePdf(BuildNestPdf({longLine})).content(0)),
              (std::vector<std::string>{std::string(86, 'a'), std::string(86, 'b'),
                                        std::string(28, 'c')}));
    const auto accentedPieces = shownLines(parsePdf(BuildNestPdf({accented + "é"})).content(0));
    ASSERT_EQ(accentedPieces.size(), 2u);
    EXPECT_EQ(accentedPieces[0], std::string(86, '\xE7'));
    EXPECT_EQ(accentedPieces[1], "\xE9");
    // 172 is exactly twice 86, and the cut leaves an empty third piece that takes up a line of its
    // own. A line of exactly 86 characters is not cut and has no such rest.
    EXPECT_EQ(shownLines(parsePdf(BuildNestPdf({std::string(172, 'a')})).content(0)),
              (std::vector<std::string>{std::string(86, 'a'), std::string(86, 'a'), ""}));
}

// 60 lines fill one page with 46 and a second with 14. With three drawings that makes five pages,
// 3 + 2 * 5 = 13 objects and a /Size of 14.
TEST(WriteNestPdf, TextPagesComeBeforeDrawingPages) {
    const std::vector<std::string> drawings{"0 0 m\n1 1 l\nS\n", "(kept \\ as is)\n", "q Q\n"};
    const ParsedPdf parsed =
        parsePdf(BuildNestPdf(std::vector<std::string>(60, "linha"), drawings));
    EXPECT_EQ(parsed.size, 14);
    ASSERT_EQ(parsed.bodies.size(), 13u);
    EXPECT_EQ(parsed.bodies[1],
              "<< /Type /Pages /Count 5 /Kids [4 0 R 6 0 R 8 0 R 10 0 R 12 0 R ] >>");
    EXPECT_NE(parsed.bodies[11].find("/Contents 13 0 R"), std::string::npos);
    EXPECT_EQ(shownLines(parsed.content(1)).size(), 14u);
    for (int k = 2; k < 5; ++k) {
        const std::string c = parsed.content(k);
        // The drawing stands unchanged between the last header text and the footer's line colour,
        // its backslash included. Nothing is put between them, so a drawing has to bring its own
        // final line feed.
        EXPECT_NE(c.find("(RELATORIO DE PRODUCAO) Tj ET\n" + drawings[k - 2] + "0.75 0.80 0.85 RG"),
                  std::string::npos)
            << c;
        EXPECT_NE(c.find("(Pagina " + std::to_string(k + 1) + " / 5)"), std::string::npos);
        // The line spacing operator belongs to the body block, which a drawing page does not have.
        EXPECT_EQ(c.find("14 TL"), std::string::npos);
    }
}

TEST(WriteNestPdf, TextIsEscapedAndWrittenInCodePage1252) {
    // A malformed byte shows as "?" and needs no other font.
    const std::string pdf = BuildNestPdf({"Peças (1) \\ área: 3 m²", "€ \xC3"});
    const ParsedPdf parsed = parsePdf(pdf);
    EXPECT_EQ(parsed.size, 6);
    const std::string c = parsed.content(0);
    // The literal is split after \xE7 because a hex escape would otherwise take the following "a"
    // as one more digit.
    EXPECT_EQ(shownLines(c), (std::vector<std::string>{"Pe\xE7"
                                                       "as \\(1\\) \\\\ \xE1rea: 3 m\xB2",
                                                       "\x80 ?"}));
    // The length counts each accented letter once, which parsePdf has checked against the
    // stream's end; the file holds no UTF-8 lead bytes and names the standard font only.
    EXPECT_EQ(pdf.find('\xC3'), std::string::npos);
    EXPECT_EQ(pdf.find("/F2"), std::string::npos);
}

// The glyph ids of a hex string shown with "> Tj T*".
std::vector<std::string> shownGlyphLines(const std::string &content) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // The same scan as in shownLines, but for hex strings, which stand in angle brackets. Glyph
    // ids come out as text of four digits each, with the spaces between them.
    while ((at = content.find("\n<", at)) != std::string::npos) {
        const std::size_t end = content.find("> Tj T*\n", at);
        out.push_back(content.substr(at + 2, end - at - 2));
        at = end;
    }
    return out;
}

// A single line outside the code page moves the whole body text to the font F2. The plain "a"
// lines change with it, and so does the second page, which has no Cyrillic letter of its own.
TEST(WriteNestPdf, TextBeyondCodePage1252IsSetInAnEmbeddedUnicodeFont) {
    // 47 lines make two text pages; a drawing page follows.
    std::vector<std::string> lines{"Лист (1)", "ЛЛ"};
    lines.resize(47, "a");
    const std::string pdf = BuildNestPdf(lines, {"0 0 m\n"});
    const ParsedPdf parsed = parsePdf(pdf);
    // Pages 4 to 9, then the Type0 font 10, its CID font 11, descriptor 12, program 13 and
    // ToUnicode map 14.
    ASSERT_EQ(parsed.size, 15);
    // Only the two text pages list F2 among their resources; the drawing page, k = 2, has nothing
    // to set in it.
    for (int k = 0; k < 3; ++k) {
        const std::string &page = parsed.bodies.at(static_cast<std::size_t>(2 * k + 3));
        EXPECT_EQ(page.find("/F2 10 0 R") != std::string::npos, k < 2) << page;
        // Header and footer stay in the standard font.
        EXPECT_NE(parsed.content(k).find("/F1 22 Tf 82 791 Td (Plycado Pro) Tj"),
                  std::string::npos);
    }
    const std::string first = parsed.content(0);
    EXPECT_NE(first.find("0.12 0.16 0.23 rg BT /F2 10 Tf 42 724 Td 14 TL\n"), std::string::npos);
    // Glyphs are numbered in the order of first use; a repeated letter keeps its number.
    const std::vector<std::string> shown = shownGlyphLines(first);
    ASSERT_EQ(shown.size(), 46u);
    // The first line has eight different characters, space and parentheses included, so it takes
    // numbers 1 to 8. The second repeats number 1, and "a" is the ninth. Parentheses are ordinary
    // glyphs here and need no escaping.
    EXPECT_EQ(shown[0], "0001 0002 0003 0004 0005 0006 0007 0008");
    EXPECT_EQ(shown[1], "0001 0001");
    EXPECT_EQ(shown[2], "0009");
    EXPECT_EQ(shownGlyphLines(parsed.content(1)), std::vector<std::string>{"0009"});
    EXPECT_TRUE(parsed.bodies[9].starts_with("<< /Type /Font /Subtype /Type0 /BaseFont /"));
    // The search starts at the plus sign, so the prefix before the font's name is not pinned.
    EXPECT_NE(parsed.bodies[9].find("+DejaVuSans /Encoding /Identity-H /DescendantFonts [11 0 R]"
                                    " /ToUnicode 14 0 R >>"),
              std::string::npos)
        << parsed.bodies[9];
    // Glyph 1 leads back to U+041B, the letter Л. Readers need this map to copy or search the
    // text, as the hex strings hold only glyph numbers. Nine entries stand for the nine different
    // characters used.
    EXPECT_NE(parsed.bodies[13].find("<0001> <041B>\n"), std::string::npos) << parsed.bodies[13];
    EXPECT_NE(parsed.bodies[13].find("9 beginbfchar\n"), std::string::npos);
}

// A page text beyond code page 1252 (a drawing page's title, the Russian header and footer)
// is set in the Unicode font where it stands; the others stay in the standard font, and the
// Portuguese pages keep no trace of it.
TEST(WriteNestPdf, PageTextsBeyondCodePage1252AreSetInTheUnicodeFont) {
    // The drawing names F1 for both texts and brings its parentheses already escaped. The first
    // text must come out as a hex string in F2 at the same size and place, the second untouched.
    const std::string drawing = "BT /F1 16 Tf 42 716 Td (Лист \\(1\\)) Tj ET\n"
                                "BT /F1 10 Tf 42 696 Td (3 parts) Tj ET\n";
    ParsedPdf parsed = parsePdf(BuildNestPdf({"a"}, {drawing}));
    // Two pages (objects 4 to 7), then the font's five objects from 8.
    ASSERT_EQ(parsed.size, 13);
    EXPECT_EQ(parsed.bodies[3].find("/F2"), std::string::npos) << parsed.bodies[3];
    EXPECT_NE(parsed.bodies[5].find("/F2 8 0 R"), std::string::npos) << parsed.bodies[5];
    const std::string page = parsed.content(1);
    EXPECT_NE(page.find("BT /F2 16 Tf 42 716 Td <"), std::string::npos) << page;
    EXPECT_NE(page.find("BT /F1 10 Tf 42 696 Td (3 parts) Tj ET"), std::string::npos) << page;
    EXPECT_NE(page.find("(RELATORIO DE PRODUCAO) Tj"), std::string::npos) << page;

    i18n::UseLanguage(i18n::kLanguageRu);
    parsed = parsePdf(BuildNestPdf({"a"}));
    // Portuguese is restored before the first ASSERT. A failing ASSERT leaves the test at once,
    // and later tests would then meet Russian texts.
    i18n::UseLanguage(i18n::kLanguagePt);
    // One page uses objects 4 and 5, so the five font objects run from 6 to 10 and /Size is 11.
    ASSERT_EQ(parsed.size, 11);
    EXPECT_NE(parsed.bodies[3].find("/F2 6 0 R"), std::string::npos) << parsed.bodies[3];
    const std::string russian = parsed.content(0);
    // The switch is made for each text: the body line and the title fit the code page and stay in
    // F1, while the line below the title and the page number go to F2.
    EXPECT_NE(russian.find("BT /F1 10 Tf 42 724 Td 14 TL\n(a) Tj T*\n"), std::string::npos)
        << russian;
    EXPECT_NE(russian.find("/F1 22 Tf 82 791 Td (Plycado Pro) Tj"), std::string::npos);
    EXPECT_NE(russian.find("BT /F2 10 Tf 82 771 Td <"), std::string::npos) << russian;
    EXPECT_NE(russian.find("BT /F2 9 Tf 42 35 Td <"), std::string::npos) << russian;
}

// The embedded program, read by FreeType: each shown glyph under its new number has the
// outline and advance of the letter in the whole font, composite letters with their parts.
TEST(WriteNestPdf, TheEmbeddedFontHoldsTheShownGlyphsOnly) {
    // The same text with one element for each character, so text[i] belongs to glyph i + 1. This
    // holds only while no character repeats, since a repeated one would keep its first number.
    const std::u32string text = U"Йё a";
    const std::string pdf = BuildNestPdf({"Йё a"});
    const ParsedPdf parsed = parsePdf(pdf);
    ASSERT_EQ(parsed.size, 11);
    // With one page the font starts at object 6, and its program is the fourth of the five
    // objects.
    const std::string &body = parsed.bodies[8]; // object 9
    const std::size_t data = body.find(" >>\nstream\n") + 11;
    // The last ten characters are "\nendstream"; with them the size handed to FreeType would be
    // too large.
    const std::string program = body.substr(data, body.size() - data - 10);
    EXPECT_LT(program.size(), 30000u); // the whole font is 740 KB

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face subset = nullptr, whole = nullptr;
    // FreeType reads from this buffer without copying it, so `program` has to outlive the face.
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(program.data()),
                                 static_cast<FT_Long>(program.size()), 0, &subset),
              0);
    ASSERT_EQ(FT_New_Face(library, kPdfUnicodeFontFile, 0, &whole), 0);
    EXPECT_GE(subset->num_glyphs, 5);  // .notdef and the four shown
    EXPECT_LE(subset->num_glyphs, 12); // and the parts of the composite ones
    for (std::size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        const FT_UInt original = FT_Get_Char_Index(whole, text[i]);
        ASSERT_NE(original, 0u);
        // Hinted at 10 px, so the font's own programs run as well.
        ASSERT_EQ(FT_Set_Pixel_Sizes(subset, 0, 10), 0);
        // Glyph 0 is .notdef, so shown glyphs start at 1. The hinted load is checked for its
        // result only. The unscaled load after it replaces the glyph and gives whole font units,
        // which can be compared exactly.
        ASSERT_EQ(FT_Load_Glyph(subset, static_cast<FT_UInt>(i + 1), FT_LOAD_DEFAULT), 0);
        ASSERT_EQ(FT_Load_Glyph(subset, static_cast<FT_UInt>(i + 1), FT_LOAD_NO_SCALE), 0);
        ASSERT_EQ(FT_Load_Glyph(whole, original, FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(subset->glyph->outline.n_points, whole->glyph->outline.n_points);
        EXPECT_EQ(subset->glyph->outline.n_contours, whole->glyph->outline.n_contours);
        EXPECT_EQ(subset->glyph->advance.x, whole->glyph->advance.x);
        for (int p = 0; p < whole->glyph->outline.n_points; ++p) {
            EXPECT_EQ(subset->glyph->outline.points[p].x, whole->glyph->outline.points[p].x);
            EXPECT_EQ(subset->glyph->outline.points[p].y, whole->glyph->outline.points[p].y);
        }
    }
    // Faces are released before the library, because releasing the library destroys the faces
    // still open in it.
    FT_Done_Face(subset);
    FT_Done_Face(whole);
    FT_Done_FreeType(library);
}

TEST(EscapePdfText, BackslashesFirstThenParentheses) {
    EXPECT_EQ(EscapePdfText(""), "");
    EXPECT_EQ(EscapePdfText("plain"), "plain");
    EXPECT_EQ(EscapePdfText("a\\b(c)d"), "a\\\\b\\(c\\)d");
    // Here the order shows: the backslash is doubled first, then the parenthesis gets one, three
    // in all. The other way round, the new backslash would be doubled too, leaving four and a bare
    // parenthesis.
    EXPECT_EQ(EscapePdfText("\\("), "\\\\\\(");
}

// A valid character that the code page lacks gives one question mark, however many bytes it has:
// six Cyrillic letters give six, an emoji one. Malformed input gives one for each bad byte, so the
// three bytes of a surrogate give three.
TEST(ToCodePage1252, MapsWhatTheCodePageHoldsAndMarksTheRest) {
    struct Case {
        const char *utf8;
        const char *expected;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"ção", "\xE7\xE3o"},
        {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ",
         "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98"
         "\x99\x9A\x9B\x9C\x9E\x9F"},
        {"\xC3\xBF\xC2\xA0", "\xFF\xA0"}, // ÿ and a no-break space
        {"Фанера", "??????"},
        {"中😀", "??"},
        {"\xC3", "?"},           // truncated sequence
        {"\xC3(", "?("},         // a lead byte without its continuation
        {"\xC0\xAF", "??"},      // overlong form of "/"
        {"\xED\xA0\x80", "???"}, // a surrogate
        {"\xC2\x81", "?"},       // a control character the code page leaves unassigned
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToCodePage1252(c.utf8), c.expected) << c.utf8;
}

// PDF has no exponent notation, so 1e20 is written out in full. A value that rounds to zero loses
// its minus sign, as -0.00001 shows. The last case ends in .7500 because doubles of that size are
// 0.25 apart.
TEST(FormatPdfNumber, FourDecimalsWithAFullStop) {
    struct Case {
        double value;
        const char *expected;
    };
    const Case cases[] = {
        {0, "0.0000"},
        {1.5, "1.5000"},
        {-2.25, "-2.2500"},
        {152.5, "152.5000"},
        {0.23770491803278687, "0.2377"},
        {0.00005, "0.0001"},
        // Exact binary halves at the fifth decimal round away from zero, as in the sheet files.
        {0.03125, "0.0313"},
        {-1.03125, "-1.0313"},
        {-0.00001, "0.0000"},
        {1234567.891, "1234567.8910"},
        {99999999999999.0, "99999999999999.0000"},
        {1e20, "100000000000000000000.0000"},
        // The double nearest is 12345678901234567168; its 18 digits are kept.
        {12345678901234567890.0, "12345678901234567200.0000"},
        {-1234567890123456.7, "-1234567890123456.7500"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatPdfNumber(c.value), c.expected) << c.value;
    // PDF has no way to write these values, so they raise instead of reaching the file.
    EXPECT_THROW(FormatPdfNumber(std::numeric_limits<double>::quiet_NaN()), ArgumentError);
    EXPECT_THROW(FormatPdfNumber(-std::numeric_limits<double>::infinity()), ArgumentError);
}

TEST(FormatPdfNumber, IgnoresADecimalCommaLocale) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not available";
    const std::string text = FormatPdfNumber(1234.5);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(text, "1234.5000");
}

// Both squares run in the same direction. Under the winding rule the inner one is therefore filled
// as well; only the alternate rule leaves it open.
GraphicsPath squareWithHole(FillMode mode) {
    GraphicsPath path(mode);
    const PointF outer[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const PointF inner[] = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};
    path.AddPolygon(outer);
    path.AddPolygon(inner);
    return path;
}

// The arguments after the path are origin x and y, scale and the path's height. A point lands at x
// = ox + px * s and y = oy + (height - py) * s, so (0, 0) goes to (100, 200 + 5 * 2) = (100, 210)
// and (0, 5) to (100, 200).
TEST(PathToPdfOps, MapsYDownPointsOntoThePage) {
    GraphicsPath triangle;
    const PointF points[] = {{0, 0}, {10, 0}, {0, 5}};
    triangle.AddPolygon(points);
    EXPECT_EQ(PathToPdfOps(&triangle, 100, 200, 2, 5),
              "100.0000 210.0000 m\n120.0000 210.0000 l\n100.0000 200.0000 l\nh\nB*\n");

    // An open figure gets no "h", and the winding mode ends in B instead of B*.
    GraphicsPath open(FillMode::Winding);
    open.AddLine(1.5f, 1, 2, 3);
    EXPECT_EQ(PathToPdfOps(&open, 0, 0, 1, 4), "1.5000 3.0000 m\n2.0000 1.0000 l\nB\n");
}

TEST(PathToPdfOps, AHoleIsASecondFigureUnderTheEvenOddRule) {
    const GraphicsPath alternate = squareWithHole(FillMode::Alternate);
    const std::string ops = PathToPdfOps(&alternate, 0, 0, 1, 10);
    EXPECT_EQ(countOf(ops, " m\n"), 2);
    // Three lines for each square; its fourth side comes from the closing "h".
    EXPECT_EQ(countOf(ops, " l\n"), 6);
    EXPECT_EQ(countOf(ops, "\nh\n"), 2);
    EXPECT_TRUE(ops.starts_with("0.0000 10.0000 m\n"));
    EXPECT_NE(ops.find("h\n3.0000 7.0000 m\n"), std::string::npos);
    EXPECT_TRUE(ops.ends_with("h\nB*\n"));

    const GraphicsPath winding = squareWithHole(FillMode::Winding);
    EXPECT_TRUE(PathToPdfOps(&winding, 0, 0, 1, 10).ends_with("h\nB\n"));
}

// Not even a painting operator may come out, as it would have no path to paint.
TEST(PathToPdfOps, NoPathDrawsNothing) {
    EXPECT_EQ(PathToPdfOps(nullptr, 1, 2, 3, 4), "");
    const GraphicsPath empty;
    EXPECT_EQ(PathToPdfOps(&empty, 1, 2, 3, 4), "");
}

TEST(LinesToPdfOps, StrokesOpenFiguresPlacedLikeAPath) {
    GraphicsPath lines;
    lines.AddLine(1.5f, 1, 2, 3);
    // Starts a new figure; without it the second line would be joined to the end of the first.
    lines.StartFigure();
    lines.AddLine(0, 0, 4, 0);
    // Placed as in PathToPdfOps: (1.5, 1) goes to (100 + 1.5 * 2, 200 + (4 - 1) * 2) = (103, 206).
    // The closing S strokes both figures and fills nothing.
    EXPECT_EQ(LinesToPdfOps(&lines, 100, 200, 2, 4),
              "103.0000 206.0000 m\n104.0000 202.0000 l\n100.0000 208.0000 m\n"
              "108.0000 208.0000 l\nS\n");
    EXPECT_EQ(LinesToPdfOps(nullptr, 1, 2, 3, 4), "");
}

class WriteNestPdfFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test runs in parallel out of each other's folder. What an
        // earlier run with the same id left behind is removed first.
        dir_ = fs::temp_directory_path() /
               ("lumbrava-pdf-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(WriteNestPdfFile, RealReadersOpenTheFile) {
    REQUIRE_PDF_READERS();
    const GraphicsPath piece = squareWithHole(FillMode::Alternate);
    const std::string drawing =
        "0.90 0.97 0.96 rg 0.05 0.40 0.38 RG 0.45 w\n" + PathToPdfOps(&piece, 100, 300, 20, 10);
    // Й and ё are built from parts in the font; 中 has no glyph there.
    std::vector<std::string> lines{"Peças (1) \\ área: 3 m²", "Лист фанеры: Йё 中"};
    // Fifty lines make two text pages, and the drawing adds the third.
    lines.resize(50, "linha");
    const fs::path file = dir_ / "doc.pdf";
    WriteNestPdf(file.string(), lines, {drawing});
    const std::string text = lumbrava::testing::readPdfWithReaders(file, 3);
    EXPECT_NE(text.find("Peças (1) \\ área: 3 m²"), std::string::npos) << text;
    EXPECT_NE(text.find("Лист фанеры: Йё ?"), std::string::npos) << text;
    EXPECT_NE(text.find("RELATORIO DE PRODUCAO"), std::string::npos);
    EXPECT_NE(text.find("Pagina 3 / 3"), std::string::npos);
}

TEST_F(WriteNestPdfFile, AnUnreadableUnicodeFontIsReported) {
    const fs::path notAFont = dir_ / "font.ttf";
    platform::writeFileAtomically(notAFont.string(), "not a font");
    // A file that is not there and one that holds no font must give the same message. ADD_FAILURE,
    // unlike FAIL, lets the loop go on to the second file.
    for (const fs::path &file : {dir_ / "missing.ttf", notAFont}) {
        try {
            PdfFontSubset font(file.string());
            ADD_FAILURE() << "no error for " << file;
        } catch (const Error &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Fonte do relatório indisponível: " + file.string() + ".");
        }
    }
}

TEST_F(WriteNestPdfFile, AFileThatCannotBeWrittenRaisesWithTheReason) {
    // The parent folder does not exist. Writing must neither create it nor hide the system's
    // reason for the failure.
    const fs::path file = dir_ / "missing" / "doc.pdf";
    try {
        WriteNestPdf(file.string(), {"x"});
        FAIL() << "no error";
    } catch (const FileError &e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
} // namespace lumbrava::output
