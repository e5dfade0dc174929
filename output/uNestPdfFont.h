#pragma once
// A TrueType font embedded in a PDF document for text that code page 1252 cannot hold: only
// the glyphs the document shows are kept (renumbered from 1, with the composite glyphs'
// parts), set as a CID font with Identity-H encoding, and a ToUnicode map gives text
// extraction the characters back.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::output {

// The Unicode font of the production report (fonts-dejavu-core).
inline constexpr const char *kPdfUnicodeFontFile =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PdfFontSubset {
public:
    // Reads the font file. Throws lumbrava::Error "Fonte do relatório indisponível: <file>."
    // when it cannot be read as a TrueType font.
    explicit PdfFontSubset(const std::string &FontFile);
    ~PdfFontSubset();
    PdfFontSubset(const PdfFontSubset &) = delete;
    PdfFontSubset &operator=(const PdfFontSubset &) = delete;

    // The PDF hex string ("<0001 0002>") that shows `Text` in this font, noting the glyphs
    // it uses. A character the font has no glyph for shows as "?".
    std::string ShowText(std::u32string_view Text);

    // The bodies of the five objects that embed the glyphs shown so far, to be numbered
    // First .. First + 4: the Type0 font (the one a page's resources name), its CID font, the
    // font descriptor, the font program and the ToUnicode map.
    std::vector<std::string> Objects(int First) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumbrava::output
