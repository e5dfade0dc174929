#include "bindings/svgdoc/GlyphOutlines.h"

#include "bindings/platform/Errors.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lumbrava::svgdoc {
namespace {

constexpr char kNoFontMessage[] = "Nenhuma fonte disponivel para o texto.";
constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes UTF-8; each maximal ill-formed subsequence (stray continuation, truncated or
// overlong sequence, surrogate, value above U+10FFFF) becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        // Bounds of the second byte, which rule out overlongs, surrogates and > U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            out.push_back(kReplacementChar);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= text.size()) {
                ok = false;
                break;
            }
            const unsigned char c = byteAt(j);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            value = (value << 6) | (c & 0x3F);
        }
        out.push_back(ok ? value : kReplacementChar);
        i = j; // on error, resume at the byte that broke the sequence
    }
    return out;
}

// Characters a text renderer draws as nothing: controls and the default-ignorable format
// characters (zero-width space and joiners, direction marks, byte-order mark, variation
// selectors).
bool isIgnorable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isCssSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The family names of a CSS font-family list, in order. Quoted names are taken as they
// stand; unquoted ones have their blanks collapsed, and the generic keywords become the
// names fontconfig's configuration knows.
std::vector<std::string> parseFamilyList(std::string_view list) {
    std::vector<std::string> families;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (isCssSpace(list[i]) || list[i] == ','))
            ++i;
        if (i >= list.size())
            break;
        std::string name;
        if (list[i] == '"' || list[i] == '\'') {
            const char quote = list[i++];
            while (i < list.size() && list[i] != quote) {
                if (list[i] == '\\' && i + 1 < list.size())
                    ++i;
                name += list[i++];
            }
            ++i; // closing quote (or past the end)
            while (i < list.size() && list[i] != ',')
                ++i;
        } else {
            bool pendingSpace = false;
            while (i < list.size() && list[i] != ',') {
                if (isCssSpace(list[i])) {
                    pendingSpace = !name.empty();
                } else {
                    if (pendingSpace)
                        name += ' ';
                    pendingSpace = false;
                    name += list[i];
                }
                ++i;
            }
            static constexpr std::pair<std::string_view, std::string_view> kGeneric[] = {
                {"sans-serif", "sans-serif"},    {"serif", "serif"},
                {"monospace", "monospace"},      {"cursive", "cursive"},
                {"fantasy", "fantasy"},          {"system-ui", "sans-serif"},
                {"ui-sans-serif", "sans-serif"}, {"ui-serif", "serif"},
                {"ui-monospace", "monospace"},   {"ui-rounded", "sans-serif"},
            };
            const std::string lower = asciiLower(name);
            for (const auto &[css, fc] : kGeneric)
                if (lower == css)
                    name = fc;
        }
        if (!name.empty())
            families.push_back(std::move(name));
    }
    if (families.empty())
        families.emplace_back("sans-serif");
    return families;
}

// What fontconfig chose for one font request: the face and the synthesis it asks for.
struct FaceChoice {
    FT_Face face = nullptr;
    std::vector<std::string> families; // the face's family names, as fontconfig gives them
    bool embolden = false;
    std::optional<FT_Matrix> matrix; // synthetic slant or other transform, 16.16
};

// The process's FreeType library, its open faces by (file, index) and the fontconfig
// answer for each request seen. Faces are not thread-safe, so every use of the store and
// of its faces happens under `mutex`.
class FontStore {
public:
    static FontStore &instance() {
        static FontStore store;
        return store;
    }

    FontStore(const FontStore &) = delete;
    FontStore &operator=(const FontStore &) = delete;

    ~FontStore() {
        for (auto &[key, face] : faces_)
            FT_Done_Face(face);
        if (library_)
            FT_Done_FreeType(library_);
    }

    std::mutex mutex;

    // The face for `font`; throws HostError when no usable face exists. Caller holds mutex.
    FaceChoice choose(const FontSpec &font) {
        const int weight = std::clamp(font.weight, 1, 1000);
        std::string key = font.family;
        key += '\n';
        key += std::to_string(weight);
        key += font.italic ? "i" : "r";
        if (const auto found = choices_.find(key); found != choices_.end())
            return found->second;
        FaceChoice choice = match(font.family, weight, font.italic);
        choices_.emplace(std::move(key), choice);
        return choice;
    }

private:
    FontStore() = default;

    struct PatternDeleter {
        void operator()(FcPattern *p) const { FcPatternDestroy(p); }
    };
    struct FontSetDeleter {
        void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
    };
    using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
    using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

    FaceChoice match(const std::string &family, int weight, bool italic) {
        PatternPtr pattern(FcPatternCreate());
        if (!pattern)
            throw HostError(kNoFontMessage);
        for (const std::string &name : parseFamilyList(family))
            FcPatternAddString(pattern.get(), FC_FAMILY,
                               reinterpret_cast<const FcChar8 *>(name.c_str()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Outlines are what we need; prefer them over bitmap strikes.
        FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
        FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
        if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
            throw HostError(kNoFontMessage);
        FcDefaultSubstitute(pattern.get());

        FcResult result = FcResultNoMatch;
        if (PatternPtr best(FcFontMatch(nullptr, pattern.get(), &result)); best) {
            if (auto choice = fromPattern(best.get()))
                return *choice;
        }
        // The best match could not be opened: take the next usable one in fontconfig's order.
        FontSetPtr sorted(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
        if (sorted) {
            for (int k = 0; k < sorted->nfont; ++k) {
                PatternPtr prepared(FcFontRenderPrepare(nullptr, pattern.get(), sorted->fonts[k]));
                if (!prepared)
                    continue;
                if (auto choice = fromPattern(prepared.get()))
                    return *choice;
            }
        }
        throw HostError(kNoFontMessage);
    }

    std::optional<FaceChoice> fromPattern(FcPattern *pattern) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file)
            return std::nullopt;
        int index = 0;
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        FT_Face face = openFace(reinterpret_cast<const char *>(file), index);
        if (!face)
            return std::nullopt;
        FaceChoice choice;
        choice.face = face;
        FcChar8 *familyName = nullptr;
        for (int k = 0; FcPatternGetString(pattern, FC_FAMILY, k, &familyName) == FcResultMatch;
             ++k)
            if (familyName)
                choice.families.emplace_back(reinterpret_cast<const char *>(familyName));
        FcBool embolden = FcFalse;
        if (FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
            choice.embolden = embolden != FcFalse;
        FcMatrix *m = nullptr;
        if (FcPatternGetMatrix(pattern, FC_MATRIX, 0, &m) == FcResultMatch && m &&
            !(m->xx == 1 && m->xy == 0 && m->yx == 0 && m->yy == 1)) {
            const auto fixed = [](double v) {
                return static_cast<FT_Fixed>(std::lround(v * 65536.0));
            };
            choice.matrix = FT_Matrix{fixed(m->xx), fixed(m->xy), fixed(m->yx), fixed(m->yy)};
        }
        return choice;
    }

    // A scalable face with a usable em size, opened once; nullptr when it cannot be.
    FT_Face openFace(const std::string &file, int index) {
        const auto key = std::make_pair(file, index);
        if (const auto found = faces_.find(key); found != faces_.end())
            return found->second;
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &face) != 0)
            return nullptr;
        // The outlines are read at one pixel per font unit, which must fit FreeType's
        // 16-bit pixel size.
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
            FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(face->units_per_EM) * 64, 0, 72, 72) !=
                0) {
            FT_Done_Face(face);
            return nullptr;
        }
        faces_.emplace(key, face);
        return face;
    }

    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    std::map<std::string, FaceChoice> choices_;
};

// Maps outline points (26.6 at one pixel per font unit, y up) to user units (y down),
// relative to the line's origin.
struct Placement {
    double scale = 1;    // user units per font unit
    double penUnits = 0; // pen position in font units

    Point map(const FT_Vector &v) const {
        return {(penUnits + static_cast<double>(v.x) / 64.0) * scale,
                -static_cast<double>(v.y) / 64.0 * scale};
    }
};

struct DecomposeState {
    const Placement *placement = nullptr;
    PathData *path = nullptr;
    Point current;

    void finishContour() {
        if (!path->empty() && path->back().segments.empty())
            path->pop_back();
    }
};

int moveTo(const FT_Vector *to, void *user) {
    auto &state = *static_cast<DecomposeState *>(user);
    state.finishContour();
    SubPath sub;
    sub.start = state.placement->map(*to);
    sub.closed = true;
    state.current = sub.start;
    state.path->push_back(std::move(sub));
    return 0;
}

int lineTo(const FT_Vector *to, void *user) {
    auto &state = *static_cast<DecomposeState *>(user);
    const Point end = state.placement->map(*to);
    // FreeType closes every contour with a line back to its start, often of length zero.
    if (end == state.current)
        return 0;
    state.path->back().segments.push_back({false, {}, {}, end});
    state.current = end;
    return 0;
}

int conicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
    auto &state = *static_cast<DecomposeState *>(user);
    const Point p0 = state.current;
    const Point q = state.placement->map(*control);
    const Point p3 = state.placement->map(*to);
    // The cubic equal to the quadratic: controls two thirds of the way to the quadratic's.
    const Point c1{p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
    const Point c2{p3.x + 2.0 / 3.0 * (q.x - p3.x), p3.y + 2.0 / 3.0 * (q.y - p3.y)};
    state.path->back().segments.push_back({true, c1, c2, p3});
    state.current = p3;
    return 0;
}

int cubicTo(const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to, void *user) {
    auto &state = *static_cast<DecomposeState *>(user);
    const Point end = state.placement->map(*to);
    state.path->back().segments.push_back(
        {true, state.placement->map(*control1), state.placement->map(*control2), end});
    state.current = end;
    return 0;
}

// Lays the line out; appends the contours to `path` when given. Returns the advance in
// font units. Caller holds the store's mutex.
double layOut(const std::u32string &text, const FaceChoice &choice, Placement placement,
              PathData *path, const FontSpec &font) {
    FT_Face face = choice.face;
    // The spacings in font units; letter spacing goes between characters, not after the last.
    const double units = static_cast<double>(face->units_per_EM) / font.size;
    bool first = true;
    const bool kerning = FT_HAS_KERNING(face);
    static constexpr FT_Outline_Funcs kFuncs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
    FT_UInt previous = 0;
    double pen = 0;
    for (char32_t c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0 && isIgnorable(c))
            continue;
        if (!first)
            pen += font.letterSpacing * units;
        first = false;
        if (kerning && previous != 0 && glyph != 0) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &delta) == 0)
                pen += static_cast<double>(delta.x);
        }
        constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
        if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0) {
            // A glyph the font cannot load is drawn as its missing-glyph box, or left out.
            if (glyph == 0 || FT_Load_Glyph(face, 0, kLoadFlags) != 0) {
                previous = 0;
                continue;
            }
            glyph = 0;
        }
        FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (choice.matrix)
                FT_Outline_Transform(&slot->outline, &*choice.matrix);
            if (choice.embolden)
                FT_GlyphSlot_Embolden(slot);
            if (path && slot->outline.n_contours > 0) {
                placement.penUnits = pen;
                DecomposeState state{&placement, path, {}};
                FT_Outline_Decompose(&slot->outline, &kFuncs, &state);
                state.finishContour();
            }
        }
        // One pixel is one font unit here, so the 26.6 advance is exact.
        pen += static_cast<double>(slot->advance.x) / 64.0;
        if (c == ' ')
            pen += font.wordSpacing * units;
        previous = glyph;
    }
    return pen;
}

void checkFinite(double value) {
    if (!std::isfinite(value))
        throw ArgumentError("Valor nao finito no texto.");
}

} // namespace

PathData textLineOutline(const std::string &utf8, const FontSpec &font, double x, double y,
                         TextAnchor anchor) {
    checkFinite(font.size);
    checkFinite(x);
    checkFinite(y);
    const std::u32string text = decodeUtf8(utf8);
    if (text.empty() || font.size <= 0)
        return {};
    FontStore &store = FontStore::instance();
    const std::lock_guard lock(store.mutex);
    const FaceChoice choice = store.choose(font);
    Placement placement;
    placement.scale = font.size / static_cast<double>(choice.face->units_per_EM);
    PathData path;
    const double advance = layOut(text, choice, placement, &path, font);
    double shift = 0;
    if (anchor == TextAnchor::Middle)
        shift = -advance * placement.scale / 2;
    else if (anchor == TextAnchor::End)
        shift = -advance * placement.scale;
    const auto move = [&](Point &p) {
        p.x += x + shift;
        p.y += y;
    };
    for (SubPath &sub : path) {
        move(sub.start);
        for (PathSegment &seg : sub.segments) {
            if (seg.cubic) {
                move(seg.c1);
                move(seg.c2);
            }
            move(seg.end);
        }
    }
    return path;
}

std::optional<FontStandIn> fontStandIn(const FontSpec &font) {
    const std::vector<std::string> families = parseFamilyList(font.family);
    const std::string &named = families.front();
    // Family names compare as fontconfig compares them: without regard to case or blanks.
    const auto folded = [](std::string_view name) {
        std::string out;
        for (char c : asciiLower(name))
            if (!isCssSpace(c))
                out += c;
        return out;
    };
    // The generic families, and the names fontconfig's configuration keeps for them (older
    // Inkscape writes "Sans"), name no font of their own.
    static constexpr std::string_view kGenerics[] = {
        "sans-serif", "serif", "monospace", "cursive", "fantasy", "sans", "sansserif", "mono"};
    if (std::find(std::begin(kGenerics), std::end(kGenerics), folded(named)) !=
        std::end(kGenerics))
        return std::nullopt;
    FontStore &store = FontStore::instance();
    const std::lock_guard lock(store.mutex);
    const FaceChoice choice = store.choose(font);
    for (const std::string &f : choice.families)
        if (folded(f) == folded(named))
            return std::nullopt;
    return FontStandIn{named, choice.families.empty() ? std::string("?") : choice.families.front()};
}

double textLineAdvance(const std::string &utf8, const FontSpec &font) {
    checkFinite(font.size);
    const std::u32string text = decodeUtf8(utf8);
    if (text.empty() || font.size <= 0)
        return 0;
    FontStore &store = FontStore::instance();
    const std::lock_guard lock(store.mutex);
    const FaceChoice choice = store.choose(font);
    return layOut(text, choice, Placement{}, nullptr, font) * font.size /
           static_cast<double>(choice.face->units_per_EM);
}

} // namespace lumbrava::svgdoc
