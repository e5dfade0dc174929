#include "output/uNestPdf.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "i18n/uNestI18n.h"
#include "output/uNestPdfFont.h"
#include "output/uNestVector.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

namespace lumbrava::output {

namespace {

// Code page 1252 bytes 0x80..0x9F and the characters they stand for (0 where unassigned).
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Lies above 0x10FFFF, the highest value nextChar accepts, so it cannot be mistaken for a decoded
// character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 character at text[i], advancing i; kInvalid (one byte consumed) for a
// malformed sequence.
char32_t nextChar(std::string_view text, std::size_t &i) {
    // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and pass
    // the ASCII test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length. It exposes overlong forms: C0 AF decodes
    // to 0x2F, which is below 0x80 and is rejected.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    // The sequence would run past the end of the text. Only the lead byte is consumed, so the
    // bytes after it are tried again as characters of their own.
    if (i + extra >= text.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        // Each continuation byte adds six bits: C3 A9 starts with c = 3 and gives 3 * 64 + 0x29 =
        // 0xE9.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Besides overlong forms, this refuses values beyond Unicode and the surrogate halves D800 to
    // DFFF, which are not characters.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

// ASCII and A0 to FF keep their value; the rest is looked up in the table, where the index plus
// 0x80 is the byte: U+201C stands at index 19 and becomes 0x93. The result "?" is ambiguous, since
// a real question mark gives it too, so needsUnicodeFont excludes that character itself.
char toCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t k = 0; k < kCp1252High.size(); ++k)
        if (kCp1252High[k] != 0 && kCp1252High[k] == c)
            return static_cast<char>(0x80 + k);
    return '?';
}

// Whether a line holds a character that code page 1252 lacks (a malformed byte does not
// count: it is shown as "?" either way).
bool needsUnicodeFont(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const char32_t c = nextChar(line, i);
        if (c != kInvalid && c != U'?' && toCp1252(c) == '?')
            return true;
    }
    return false;
}

// Gives ShowText whole characters, with malformed bytes already replaced by "?", so kInvalid never
// reaches the font lookup.
std::u32string decode(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextChar(text, i);
        out += c == kInvalid ? U'?' : c;
    }
    return out;
}

// `line` cut into pieces of kPdfLineLength characters. A line of at most that many stays one
// line; a longer one ends with its rest, which is empty when its length is a multiple of it.
void wrapLine(std::string_view line, std::vector<std::string> &out) {
    std::string piece;
    int count = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t start = i;
        nextChar(line, i);
        // Whole characters are copied, never single bytes of one, so a cut cannot split a UTF-8
        // sequence and the count is in characters, not bytes.
        piece.append(line.substr(start, i - start));
        ++total;
        if (++count == kPdfLineLength) {
            out.push_back(std::move(piece));
            piece.clear();
            count = 0;
        }
    }
    // An empty line has total 0 and still yields one empty piece, which keeps blank rows in the
    // report. Exactly 86 characters were already pushed in the loop and get no extra piece.
    if (total != static_cast<std::size_t>(kPdfLineLength))
        out.push_back(std::move(piece));
}

// The text of a literal PDF string as EscapePdfText wrote it.
std::string unescapePdfText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// `content` with every one-line text of the standard font ("BT /F1 n Tf x y Td (text) Tj
// ET") that code page 1252 cannot hold set in the Unicode font instead; `used` tells
// whether any was.
std::string withUnicodeTexts(const std::string &content, PdfFontSubset &unicode, bool &used) {
    std::string out;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string_view line(content.data() + at, end - at);
        const std::size_t font = line.find("/F1 ");
        const std::size_t open = line.find(" Td (", font == std::string_view::npos ? 0 : font);
        const std::size_t close = line.rfind(") Tj");
        if (font == std::string_view::npos || open == std::string_view::npos ||
            close == std::string_view::npos || close < open) {
            out += line;
        } else {
            const std::string text = unescapePdfText(line.substr(open + 5, close - open - 5));
            if (!needsUnicodeFont(text)) {
                out += line;
            } else {
                out += line.substr(0, font);
                out += "/F2";
                out += line.substr(font + 3, open + 4 - (font + 3));
                out += unicode.ShowText(decode(text));
                out += line.substr(close + 1);
                used = true;
            }
        }
        at = end;
    }
    return out;
}

std::string pageContent(int k, int pageCount, const std::string &body) {
    std::string c;
    c += "0.055 0.09 0.17 rg 0 748 595 94 re f\n";
    c += "0.12 0.83 0.69 rg 42 775 26 26 re f\n";
    // The monogram: a block letter P with its counter cut through a zero-width bridge, so the
    // one polygon keeps the hole under the non-zero rule.
    c += "0.055 0.09 0.17 rg\n";
    c += "48 779 m\n53 779 l\n53 793 l\n58 793 l\n58 790 l\n53 790 l\n53 786 l\n60 786 l\n"
         "62 788 l\n62 795 l\n60 797 l\n48 797 l\nh f\n";
    c += "1 1 1 rg BT /F1 22 Tf 82 791 Td (Plycado Pro) Tj ET\n";
    c += "0.70 0.78 0.87 rg BT /F1 10 Tf 82 771 Td (" +
         EscapePdfText(i18n::Translate("report_header")) + ") Tj ET\n";
    c += body;
    c += "0.75 0.80 0.85 RG 0.5 w 42 52 m 553 52 l S\n";
    c += "0.30 0.35 0.42 rg BT /F1 9 Tf 42 35 Td (" +
         EscapePdfText(platform::formatText(i18n::Translate("report_page"), k + 1, pageCount)) +
         ") Tj ET\n";
    c += "BT /F1 9 Tf 330 35 Td (" + EscapePdfText(i18n::Translate("report_footer")) + ") Tj ET\n";
    return c;
}

} // namespace

std::string ToCodePage1252(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    std::size_t i = 0;
    while (i < Text.size()) {
        const char32_t c = nextChar(Text, i);
        out += c == kInvalid ? '?' : toCp1252(c);
    }
    return out;
}

// Works byte by byte on UTF-8, because the three escaped characters are ASCII and never occur
// inside a multi-byte sequence. It may therefore run before the conversion to code page 1252.
std::string EscapePdfText(std::string_view Text) {
    std::string out;
    out.reserve(Text.size() + 8);
    for (char c : Text) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

std::string FormatPdfNumber(double Value) {
    if (!std::isfinite(Value))
        throw ArgumentError("Valor inválido para o PDF.");
    // Below 1e18 the sheet files' fixed-point format holds every value, exact halves rounded
    // away from zero as there.
    if (std::fabs(Value) < 1e18)
        return FormatNestNumber(Value);
    // Larger values: rounded to 18 significant digits and written out in full, padded with
    // zeros, since a PDF number has no exponent.
    char buf[64];
    // Precision 17 gives one digit before the point and 17 after it, and to_chars ignores the
    // locale. 1.5e20 becomes "1.50000000000000000e+20".
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 17);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is skipped.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1; // at least 19
    // For 1.5e20 the exponent 20 means 21 whole digits; the 18 digits at hand are padded to 25,
    // and the last four become the decimals.
    digits.resize(std::max(digits.size(), whole + 4), '0');
    return (Value < 0 ? "-" : "") + digits.substr(0, whole) + "." + digits.substr(whole, 4);
}

namespace {

// The path operators of `Path` flattened (m, l, h), without a painting operator; empty for a
// null or empty path.
std::string pathOps(const gdiplus::GraphicsPath *Path, double OriginX, double OriginY, double Scale,
                    double PathHeight, gdiplus::FillMode *fillMode) {
    if (Path == nullptr)
        return {};
    const std::unique_ptr<gdiplus::GraphicsPath> flat = Path->Clone();
    if (!flat || flat->Flatten(nullptr, 0.1f) != gdiplus::Status::Ok)
        throw Error("Falha ao preparar contorno PDF.");
    const int count = flat->GetPointCount();
    if (count <= 0)
        return {};
    std::vector<gdiplus::PointF> points(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> types(static_cast<std::size_t>(count));
    if (flat->GetPathPoints(points.data(), count) != gdiplus::Status::Ok)
        throw Error("Falha nos pontos PDF.");
    if (flat->GetPathTypes(types.data(), count) != gdiplus::Status::Ok)
        throw Error("Falha nos tipos PDF.");
    std::string ops;
    ops.reserve(static_cast<std::size_t>(count) * 24);
    for (int i = 0; i < count; ++i) {
        const auto &p = points[static_cast<std::size_t>(i)];
        const std::uint8_t type = types[static_cast<std::size_t>(i)];
        ops += FormatPdfNumber(OriginX + p.X * Scale);
        ops += ' ';
        ops += FormatPdfNumber(OriginY + (PathHeight - p.Y) * Scale);
        ops += (type & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start ? " m\n"
                                                                                          : " l\n";
        if (type & gdiplus::PathPointType::CloseSubpath)
            ops += "h\n";
    }
    *fillMode = flat->GetFillMode();
    return ops;
}

} // namespace

std::string PathToPdfOps(const gdiplus::GraphicsPath *Path, double OriginX, double OriginY,
                         double Scale, double PathHeight) {
    gdiplus::FillMode fillMode = gdiplus::FillMode::Alternate;
    std::string ops = pathOps(Path, OriginX, OriginY, Scale, PathHeight, &fillMode);
    if (!ops.empty())
        ops += fillMode == gdiplus::FillMode::Alternate ? "B*\n" : "B\n";
    return ops;
}

std::string LinesToPdfOps(const gdiplus::GraphicsPath *Lines, double OriginX, double OriginY,
                          double Scale, double PathHeight) {
    gdiplus::FillMode fillMode = gdiplus::FillMode::Alternate;
    std::string ops = pathOps(Lines, OriginX, OriginY, Scale, PathHeight, &fillMode);
    if (!ops.empty())
        ops += "S\n";
    return ops;
}

std::string BuildNestPdf(const std::vector<std::string> &Lines,
                         const std::vector<std::string> &DrawingPages) {
    std::vector<std::string> wrapped;
    for (const std::string &line : Lines)
        wrapLine(line, wrapped);
    const int lineCount = static_cast<int>(wrapped.size());
    const int textPages = std::max(1, (lineCount + kPdfLinesPerPage - 1) / kPdfLinesPerPage);
    const int pageCount = textPages + static_cast<int>(DrawingPages.size());
    // Text that the standard font cannot encode sets every text line in an embedded Unicode
    // font; otherwise the document stays in the standard font alone.
    const bool linesNeedIt =
        std::any_of(wrapped.begin(), wrapped.end(),
                    [](const std::string &line) { return needsUnicodeFont(line); });
    // The page texts (header, footer, a drawing page's title) too, each where it needs it.
    const bool pageTextsNeedIt =
        needsUnicodeFont(pageContent(0, pageCount, "")) ||
        std::any_of(DrawingPages.begin(), DrawingPages.end(),
                    [](const std::string &page) { return needsUnicodeFont(page); });
    std::optional<PdfFontSubset> unicode;
    if (linesNeedIt || pageTextsNeedIt)
        unicode.emplace(kPdfUnicodeFontFile);
    const int pageObjects = 3 + 2 * pageCount;
    const int objectCount = pageObjects + (unicode ? 5 : 0);
    const std::string unicodeFont = " /F2 " + std::to_string(pageObjects + 1) + " 0 R";

    std::vector<std::string> bodies;
    bodies.reserve(static_cast<std::size_t>(objectCount));
    bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids = "<< /Type /Pages /Count " + std::to_string(pageCount) + " /Kids [";
    for (int k = 0; k < pageCount; ++k)
        kids += std::to_string(2 * k + 4) + " 0 R ";
    kids += "] >>";
    bodies.push_back(std::move(kids));
    bodies.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int k = 0; k < pageCount; ++k) {
        std::string body;
        if (k < textPages) {
            body = linesNeedIt ? "0.12 0.16 0.23 rg BT /F2 10 Tf 42 724 Td 14 TL\n"
                           : "0.12 0.16 0.23 rg BT /F1 10 Tf 42 724 Td 14 TL\n";
            const int first = kPdfLinesPerPage * k;
            const int last = std::min(first + kPdfLinesPerPage, lineCount);
            for (int i = first; i < last; ++i) {
                const std::string &line = wrapped[static_cast<std::size_t>(i)];
                body += linesNeedIt ? unicode->ShowText(decode(line)) + " Tj T*\n"
                                : "(" + EscapePdfText(line) + ") Tj T*\n";
            }
            body += "ET\n";
        } else {
            body = DrawingPages[static_cast<std::size_t>(k - textPages)];
        }
        bool pageUsesUnicode = linesNeedIt && k < textPages;
        std::string utf8 = pageContent(k, pageCount, body);
        if (pageTextsNeedIt)
            utf8 = withUnicodeTexts(utf8, *unicode, pageUsesUnicode);
        const std::string content = ToCodePage1252(utf8);
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << "
                         "/Font << /F1 3 0 R" +
                         (pageUsesUnicode ? unicodeFont : "") + " >> >> /Contents " +
                         std::to_string(2 * k + 5) + " 0 R >>");
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                         content + "endstream");
    }
    if (unicode)
        for (std::string &object : unicode->Objects(pageObjects + 1))
            bodies.push_back(std::move(object));

    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    offsets.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n";
        // Page contents are code page 1252 already; the font program is binary, the other
        // bodies are ASCII.
        pdf += bodies[i];
        pdf += "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objectCount + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%.10zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objectCount + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void WriteNestPdf(const std::string &FileName, const std::vector<std::string> &Lines,
                  const std::vector<std::string> &DrawingPages) {
    // The document is built before the write begins, so an error while building it leaves an
    // existing file untouched.
    platform::writeFileAtomically(FileName, BuildNestPdf(Lines, DrawingPages));
}

} // namespace lumbrava::output
