/*
 * Cuts a TrueType font down to the glyphs a text uses and describes it as the five PDF objects of
 * a composite font. The constructor loads the raw tables; ShowText gives glyphs new consecutive
 * ids as it meets them and returns those ids as the string to show; Objects then builds the
 * reduced font, widths and character map from what was collected. ShowText must therefore have run
 * for the whole text before Objects is called. The ids link everything: the code in the page, the
 * CID and the glyph index in the embedded program are one number.
 */
#include "output/uNestPdfFont.h"

#include "bindings/platform/Errors.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

namespace lumbrava::output {

namespace {

using Bytes = std::string;

// Table data comes from the font file, so reads check their bounds and throw on a truncated table.
// s16 and u32 rely on this check.
std::uint16_t u16(const Bytes &b, std::size_t at) {
    if (at + 2 > b.size())
        throw Error("Fonte do relatório danificada.");
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                      static_cast<unsigned char>(b[at + 1]));
}

std::int16_t s16(const Bytes &b, std::size_t at) {
    return static_cast<std::int16_t>(u16(b, at));
}

std::uint32_t u32(const Bytes &b, std::size_t at) {
    return (static_cast<std::uint32_t>(u16(b, at)) << 16) | u16(b, at + 2);
}

// Unlike u16 this does not check bounds: the caller must know that the two bytes at `at` exist.
void put16(Bytes &b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xFF);
}

void put32(Bytes &b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}

void append16(Bytes &b, std::uint16_t v) {
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v & 0xFF);
}

void append32(Bytes &b, std::uint32_t v) {
    append16(b, static_cast<std::uint16_t>(v >> 16));
    append16(b, static_cast<std::uint16_t>(v & 0xFFFF));
}

// The sum of the data as big-endian 32-bit words, zero-padded to a whole word.
std::uint32_t checksum(const Bytes &b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < b.size() ? static_cast<unsigned char>(b[i + k]) : 0u);
        // Unsigned overflow is intended, since the format defines the sum modulo 2^32.
        sum += word;
    }
    return sum;
}

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
    return buf;
}

// A character as UTF-16 code units in hex, for the ToUnicode map.
std::string utf16Hex(char32_t c) {
    if (c < 0x10000)
        return hex4(static_cast<unsigned>(c));
    // Characters from U+10000 up need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
    // 0x3D give D83D and lower ten bits 0x200 give DE00.
    const char32_t v = c - 0x10000;
    return hex4(0xD800 + static_cast<unsigned>(v >> 10)) +
           hex4(0xDC00 + static_cast<unsigned>(v & 0x3FF));
}

} // namespace

// Holds the open font and the glyphs collected so far. glyphs and characters are indexed by new id
// and must grow together; newId is the reverse lookup from original id.
struct PdfFontSubset::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    Bytes head, hhea, maxp, hmtx, loca, glyf;
    std::vector<std::pair<std::string, Bytes>> kept; // tables copied unchanged
    std::vector<FT_UInt> glyphs{0};                  // new id -> original id; 0 is .notdef
    std::vector<char32_t> characters{0};             // new id -> character it shows
    std::map<FT_UInt, std::uint16_t> newId;

    // The face goes first because closing the library also destroys its faces. This also cleans up
    // when the PdfFontSubset constructor throws, as impl_ is complete by then.
    ~Impl() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    [[noreturn]] void unavailable() const {
        throw Error("Fonte do relatório indisponível: " + file + ".");
    }

    // The raw table, empty when the font has none.
    Bytes table(const char *tag) const {
        const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
        FT_ULong length = 0;
        // The first call has no buffer and only asks for the length; the second one below fills
        // the buffer.
        if (FT_Load_Sfnt_Table(face, t, 0, nullptr, &length) != 0 || length == 0)
            return {};
        Bytes b(length, '\0');
        if (FT_Load_Sfnt_Table(face, t, 0, reinterpret_cast<FT_Byte *>(b.data()), &length) != 0)
            unavailable();
        return b;
    }

    // The fallback avoids a division by zero in scaled, which converts font units to the
    // thousandths of an em that PDF expects: 1024 of 2048 units become 500.
    int units() const { return face->units_per_EM > 0 ? face->units_per_EM : 1000; }
    long scaled(long v) const { return std::lround(v * 1000.0 / units()); }

    // Bytes of original glyph g in the glyf table.
    std::pair<std::size_t, std::size_t> glyphRange(FT_UInt g) const {
        // The field at offset 50 of head selects the loca format: 32-bit byte offsets, or 16-bit
        // values holding half the offset. A glyph ends where the next begins, so entry g + 1 is
        // read too. Equal offsets are valid and mean a glyph without outline, such as a space.
        const bool longOffsets = s16(head, 50) != 0;
        std::size_t from = 0, to = 0;
        if (longOffsets) {
            from = u32(loca, 4 * g);
            to = u32(loca, 4 * g + 4);
        } else {
            from = 2u * u16(loca, 2 * g);
            to = 2u * u16(loca, 2 * g + 2);
        }
        if (from > to || to > glyf.size())
            throw Error("Fonte do relatório danificada.");
        return {from, to};
    }

    std::uint16_t idOf(FT_UInt original) {
        const auto found = newId.find(original);
        if (found != newId.end())
            return found->second;
        const auto id = static_cast<std::uint16_t>(glyphs.size());
        glyphs.push_back(original);
        // 0 marks "no character yet"; ShowText fills it in.
        characters.push_back(0);
        newId.emplace(original, id);
        return id;
    }

    // Advance width and left side bearing of original glyph g, in font units.
    std::pair<std::uint16_t, std::int16_t> metrics(FT_UInt g) const {
        // hmtx starts with pairs of advance and bearing; later glyphs store just a bearing and
        // share the last advance. With 3 pairs, glyph 5 takes its advance from byte 8 and its
        // bearing from byte 12 + 2 * 2 = 16.
        const std::size_t longMetrics = std::max<std::size_t>(1, u16(hhea, 34));
        if (g < longMetrics)
            return {u16(hmtx, 4 * g), s16(hmtx, 4 * g + 2)};
        return {u16(hmtx, 4 * (longMetrics - 1)),
                s16(hmtx, 4 * longMetrics + 2 * (g - longMetrics))};
    }

    Bytes fontProgram(std::vector<FT_UInt> &order) const;
};

PdfFontSubset::PdfFontSubset(const std::string &FontFile) : impl_(std::make_unique<Impl>()) {
    Impl &f = *impl_;
    f.file = FontFile;
    if (FT_Init_FreeType(&f.library) != 0) {
        // Reset so that the destructor does not release a handle that was never created; the same
        // goes for the face below.
        f.library = nullptr;
        f.unavailable();
    }
    if (FT_New_Face(f.library, FontFile.c_str(), 0, &f.face) != 0) {
        f.face = nullptr;
        f.unavailable();
    }
    if (!FT_IS_SFNT(f.face))
        f.unavailable();
    f.head = f.table("head");
    f.hhea = f.table("hhea");
    f.maxp = f.table("maxp");
    f.hmtx = f.table("hmtx");
    f.loca = f.table("loca");
    f.glyf = f.table("glyf");
    // The minimum sizes guarantee the fields at fixed offsets that fontProgram overwrites: head up
    // to byte 51, hhea up to 35 and maxp up to 5.
    if (f.head.size() < 54 || f.hhea.size() < 36 || f.maxp.size() < 6 || f.hmtx.empty() ||
        f.loca.empty() || f.glyf.empty())
        f.unavailable(); // not a TrueType-outline font
    // Hinting programs and the OS/2 metrics go along unchanged; cmap, names and glyph
    // names are not needed by a CID font.
    for (const char *tag : {"OS/2", "cvt ", "fpgm", "prep"}) {
        Bytes b = f.table(tag);
        if (!b.empty())
            f.kept.emplace_back(tag, std::move(b));
    }
}

PdfFontSubset::~PdfFontSubset() = default;

// Each character becomes four hex digits, its new glyph id, so the result is readable only with
// the font that Objects describes. A character without a glyph is shown, and recorded for copying,
// as "?".
std::string PdfFontSubset::ShowText(std::u32string_view Text) {
    Impl &f = *impl_;
    const FT_UInt question = FT_Get_Char_Index(f.face, '?');
    std::string out = "<";
    for (const char32_t c : Text) {
        FT_UInt g = FT_Get_Char_Index(f.face, static_cast<FT_ULong>(c));
        char32_t shown = c;
        if (g == 0) {
            g = question;
            shown = U'?';
        }
        const std::uint16_t id = f.idOf(g);
        // Two characters may share one glyph, but the map holds one per id, so the first one seen
        // stays.
        if (f.characters[id] == 0)
            f.characters[id] = shown;
        if (out.size() > 1)
            out += ' ';
        out += hex4(id);
    }
    return out + ">";
}

// The subset as a TrueType file: every glyph of `order` (new id -> original id) under its new
// id, extended by the parts of composite glyphs.
Bytes PdfFontSubset::Impl::fontProgram(std::vector<FT_UInt> &order) const {
    std::map<FT_UInt, std::uint16_t> ids;
    for (std::size_t i = 0; i < order.size(); ++i)
        ids.emplace(order[i], static_cast<std::uint16_t>(i));
    Bytes newGlyf, newLoca, newHmtx;
    // order grows inside the loop, so its size is read anew each round. Parts added for a
    // composite glyph get their own turn, which also resolves composites made of composites.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [from, to] = glyphRange(order[i]);
        Bytes data = glyf.substr(from, to - from);
        // A negative contour count marks a composite glyph; its part records follow the 10-byte
        // header.
        if (data.size() >= 10 && s16(data, 0) < 0) {
            std::size_t at = 10;
            for (;;) {
                const std::uint16_t flags = u16(data, at);
                const FT_UInt part = u16(data, at + 2);
                auto [it, added] = ids.emplace(part, static_cast<std::uint16_t>(order.size()));
                if (added)
                    order.push_back(part);
                // Parts are referenced by original id in the font, so the reference must be
                // rewritten to the new id, or the glyph would draw a wrong part.
                put16(data, at + 2, it->second);
                // A record is flags and glyph id (4 bytes), two arguments of one or two bytes
                // each, and an optional transform of 2, 4 or 8 bytes. A wrong step here would read
                // the next record from the wrong place.
                at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
                if (flags & kHaveScale)
                    at += 2;
                else if (flags & kHaveXYScale)
                    at += 4;
                else if (flags & kHaveTwoByTwo)
                    at += 8;
                if (!(flags & kMoreComponents))
                    break;
            }
        }
        append32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        newGlyf += data;
        // Padding keeps glyph starts on four-byte boundaries: 37 bytes of data take 40. The next
        // loca entry is taken after it and so includes it.
        newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
        const auto [advance, bearing] = metrics(order[i]);
        append16(newHmtx, advance);
        append16(newHmtx, static_cast<std::uint16_t>(bearing));
    }
    append32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

    const auto count = static_cast<std::uint16_t>(order.size());
    Bytes newHead = head, newHhea = hhea, newMaxp = maxp;
    put32(newHead, 8, 0);  // checkSumAdjustment, set below
    put16(newHead, 50, 1); // long loca offsets
    // newHmtx stores a full pair for every glyph, so the count of pairs equals the glyph count
    // written to maxp.
    put16(newHhea, 34, count);
    put16(newMaxp, 4, count);
    // Version 3 of the post table names no glyphs; italic angle, underline and pitch stay.
    Bytes post = table("post");
    // Keeps just the 32-byte header, zero-filled if the font has no post table.
    post.resize(32, '\0');
    put32(post, 0, 0x00030000);

    std::vector<std::pair<std::string, Bytes>> tables = kept;
    tables.emplace_back("glyf", std::move(newGlyf));
    tables.emplace_back("head", std::move(newHead));
    tables.emplace_back("hhea", std::move(newHhea));
    tables.emplace_back("hmtx", std::move(newHmtx));
    tables.emplace_back("loca", std::move(newLoca));
    tables.emplace_back("maxp", std::move(newMaxp));
    tables.emplace_back("post", std::move(post));
    // The table directory must be in ascending order of tag, since readers may search it by
    // bisection.
    std::sort(tables.begin(), tables.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });

    const auto n = static_cast<std::uint16_t>(tables.size());
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= n)
        power = static_cast<std::uint16_t>(power * 2), ++log2;
    Bytes font;
    append32(font, 0x00010000);
    append16(font, n);
    // Search hints of the directory, from the largest power of two not above n: 11 tables give 8,
    // hence 128, then 3, then 176 - 128 = 48.
    append16(font, static_cast<std::uint16_t>(power * 16));
    append16(font, log2);
    append16(font, static_cast<std::uint16_t>(n * 16 - power * 16));
    std::size_t offset = 12 + 16u * n;
    std::size_t headAt = 0;
    for (const auto &[tag, data] : tables) {
        font += tag;
        append32(font, checksum(data));
        append32(font, static_cast<std::uint32_t>(offset));
        append32(font, static_cast<std::uint32_t>(data.size()));
        offset += (data.size() + 3) / 4 * 4;
    }
    for (const auto &[tag, data] : tables) {
        if (tag == "head")
            headAt = font.size();
        font += data;
        font.append((4 - font.size() % 4) % 4, '\0');
    }
    // The adjustment makes the whole file sum to the fixed constant. The sum must be taken while
    // the field is still 0, and it has to cover the finished file, so this step comes last.
    put32(font, headAt + 8, 0xB1B0AFBAu - checksum(font));
    return font;
}

std::vector<std::string> PdfFontSubset::Objects(int First) const {
    const Impl &f = *impl_;
    // A copy, because fontProgram appends the parts of composites. f.glyphs keeps the ids used in
    // text, which are the ones that widths and the character map below cover.
    std::vector<FT_UInt> order = f.glyphs;
    const Bytes program = f.fontProgram(order);

    // A subset's name carries six capitals of its own; these follow from the glyphs kept.
    std::uint32_t hash = 2166136261u;
    for (const FT_UInt g : order)
        hash = (hash ^ g) * 16777619u;
    std::string name;
    // Base 26, lowest digit first: a hash of 27 would give BBAAAA. The same glyphs in the same
    // order give the same name.
    for (int i = 0; i < 6; ++i, hash /= 26)
        name += static_cast<char>('A' + hash % 26);
    name += "+DejaVuSans";
    const auto object = [&](int k) { return std::to_string(First + k) + " 0 R"; };

    std::string widths = "[1 [";
    // The list starts at id 1; id 0 falls back to the default width /DW.
    for (std::size_t i = 1; i < f.glyphs.size(); ++i)
        widths += (i > 1 ? " " : "") + std::to_string(f.scaled(f.metrics(f.glyphs[i]).first));
    widths += "]]";
    if (f.glyphs.size() == 1)
        widths = "[]";

    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::size_t shown = f.glyphs.size() - 1;
    // A bfchar block may hold at most 100 entries, so 250 characters are split into 100, 100 and
    // 50.
    for (std::size_t start = 1; start <= shown; start += 100) {
        const std::size_t end = std::min(shown, start + 99);
        map += std::to_string(end - start + 1) + " beginbfchar\n";
        for (std::size_t i = start; i <= end; ++i)
            map += "<" + hex4(static_cast<unsigned>(i)) + "> <" + utf16Hex(f.characters[i]) + ">\n";
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    const FT_BBox &box = f.face->bbox;
    long capHeight = f.face->ascender;
    // The capital height exists in OS/2 from version 2 on; otherwise the ascender stands in for
    // it.
    if (const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
        os2 && os2->version >= 2 && os2->sCapHeight > 0)
        capHeight = os2->sCapHeight;

    // The order is fixed: object(1) to object(4) refer to these positions, and BuildNestPdf refers
    // to the first and counts five. The font program is stored uncompressed, so /Length and
    // /Length1 are equal.
    return {
        "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
            " /Encoding /Identity-H /DescendantFonts [" + object(1) + "] /ToUnicode " + object(4) +
            " >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor " +
            object(2) + " /DW 1000 /W " + widths + " /CIDToGIDMap /Identity >>",
        "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [" +
            std::to_string(f.scaled(box.xMin)) + " " + std::to_string(f.scaled(box.yMin)) + " " +
            std::to_string(f.scaled(box.xMax)) + " " + std::to_string(f.scaled(box.yMax)) +
            "] /ItalicAngle 0 /Ascent " + std::to_string(f.scaled(f.face->ascender)) +
            " /Descent " + std::to_string(f.scaled(f.face->descender)) + " /CapHeight " +
            std::to_string(f.scaled(capHeight)) + " /StemV 80 /FontFile2 " + object(3) + " >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " +
            std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream",
        "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "endstream",
    };
}

} // namespace lumbrava::output
