#include "output/uNestVector.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "output/uNestLabels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace lumbrava::output {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLayerPecas = "Plycado Pro";
constexpr std::string_view kLayerChapa = "Plycado Pro - Chapa";
constexpr int kMaxSignificantDigits = 18;
constexpr int kDecimals = 4;

std::string toChars(double value, std::chars_format format, int precision) {
    // Wide enough for any double in fixed notation with a handful of decimals.
    std::array<char, 400> buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    return std::string(buffer.data(), result.ptr);
}

// Adds one unit in the last digit of a run of decimal digits (a '.' is stepped over).
void incrementLastDigit(std::string &digits) {
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

bool isFlatStart(std::uint8_t type) {
    return (type & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start;
}

bool closesFigure(std::uint8_t type) {
    return (type & gdiplus::PathPointType::CloseSubpath) != 0;
}

// Text lines go out with CR LF, the last one included, as a saved string list writes them.
std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out += line;
        out += "\r\n";
        start = end + 1;
    }
    return out;
}

void addGroup(std::string &text, std::string_view code, std::string_view value) {
    text += code;
    text += '\n';
    text += value;
    text += '\n';
}

void addVertex(std::string &text, double x, double y) {
    addGroup(text, "0", "VERTEX");
    addGroup(text, "8", kLayerPecas);
    addGroup(text, "10", FormatNestNumber(x));
    addGroup(text, "20", FormatNestNumber(y));
    addGroup(text, "30", "0");
}

void beginPolyline(std::string &text, std::string_view layer, bool closed = true) {
    addGroup(text, "0", "POLYLINE");
    addGroup(text, "8", layer);
    addGroup(text, "66", "1");
    addGroup(text, "70", closed ? "1" : "0");
}

} // namespace

std::string FormatNestNumber(double Value) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";

    const double magnitude = std::fabs(Value);
    // Below 1e14 all four decimals fit in the 18 digits: only larger values need their
    // integer digits counted, which costs a second conversion per number.
    const int integerDigits =
        magnitude < 1e14
            ? 1
            : static_cast<int>(toChars(std::floor(magnitude), std::chars_format::fixed, 0).size());
    if (integerDigits > kMaxSignificantDigits) {
        std::string text = toChars(Value, std::chars_format::scientific, kMaxSignificantDigits - 1);
        text[text.find('e')] = 'E';
        return text;
    }

    const int decimals = std::min(kDecimals, kMaxSignificantDigits - integerDigits);
    // An exact half at the last kept decimal means magnitude * 2^(decimals + 1) is an odd
    // integer; to_chars would round it to even, the file format rounds it away from zero.
    const double scaled = std::ldexp(magnitude, decimals + 1);
    std::string text;
    if (scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0) {
        text = toChars(magnitude, std::chars_format::fixed, decimals + 1);
        text.pop_back();
        incrementLastDigit(text);
        if (text.back() == '.')
            text.pop_back();
    } else {
        text = toChars(magnitude, std::chars_format::fixed, decimals);
    }
    if (decimals < kDecimals) {
        if (decimals == 0)
            text += '.';
        text.append(static_cast<std::size_t>(kDecimals - decimals), '0');
    }
    if (Value < 0 && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
    return text;
}

void GetFlatOutline(const gdiplus::GraphicsPath &Path, std::vector<gdiplus::PointF> &Points,
                    std::vector<std::uint8_t> &Types) {
    Points.clear();
    Types.clear();
    const std::unique_ptr<gdiplus::GraphicsPath> clone = Path.Clone();
    if (!clone || clone->Flatten(nullptr, 0.1f) != gdiplus::Status::Ok)
        throw Error("Falha ao preparar contorno para exportacao.");
    const int count = clone->GetPointCount();
    Points.resize(static_cast<std::size_t>(count));
    Types.resize(static_cast<std::size_t>(count));
    if (count == 0)
        return;
    if (clone->GetPathPoints(Points.data(), count) != gdiplus::Status::Ok)
        throw Error("Falha ao ler pontos do contorno.");
    if (clone->GetPathTypes(Types.data(), count) != gdiplus::Status::Ok)
        throw Error("Falha ao ler tipos do contorno.");
}

std::string NestSvgText(double W, double H, const TNestVectorEntries &Entries,
                        bool IncludeSheetOutline, const std::vector<TNestLabel> *Labels) {
    const std::string w = FormatNestNumber(W);
    const std::string h = FormatNestNumber(H);
    std::string text;
    text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "mm\" height=\"" + h +
            "mm\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    if (IncludeSheetOutline)
        text += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
                "\" fill=\"none\" stroke=\"red\" stroke-width=\"0.5\"/>\n";

    std::vector<gdiplus::PointF> points;
    std::vector<std::uint8_t> types;
    for (const TNestVectorEntry &entry : Entries) {
        if (entry.Path == nullptr)
            continue;
        text += "<path fill=\"none\" stroke=\"#17458c\" stroke-width=\"0.3\" d=\"";
        for (const gdiplus::GraphicsPath *path : {entry.Path, entry.Lines}) {
            if (path == nullptr)
                continue;
            GetFlatOutline(*path, points, types);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double x = entry.X + static_cast<double>(points[i].X);
                const double y = H - entry.Y - entry.Height + static_cast<double>(points[i].Y);
                text += isFlatStart(types[i]) ? 'M' : 'L';
                text += FormatNestNumber(x);
                text += ' ';
                text += FormatNestNumber(y);
                text += ' ';
                if (closesFigure(types[i]))
                    text += "Z ";
            }
        }
        text += "\"/>\n";
    }
    if (Labels)
        text += SvgEtiquetas(*Labels, H);
    text += "</svg>\n";
    return text;
}

std::string NestDxfText(double W, double H, const TNestVectorEntries &Entries,
                        bool IncludeSheetOutline, const std::vector<TNestLabel> *Labels) {
    std::string text;
    addGroup(text, "0", "SECTION");
    addGroup(text, "2", "HEADER");
    addGroup(text, "0", "ENDSEC");
    addGroup(text, "0", "SECTION");
    addGroup(text, "2", "ENTITIES");
    if (IncludeSheetOutline) {
        beginPolyline(text, kLayerChapa);
        addVertex(text, 0, 0);
        addVertex(text, W, 0);
        addVertex(text, W, H);
        addVertex(text, 0, H);
        addGroup(text, "0", "SEQEND");
    }

    std::vector<gdiplus::PointF> points;
    std::vector<std::uint8_t> types;
    for (const TNestVectorEntry &entry : Entries) {
        if (entry.Path == nullptr)
            continue;
        GetFlatOutline(*entry.Path, points, types);
        const std::size_t count = points.size();
        // Each run of points up to a figure's close or the next start is one polyline;
        // runs of fewer than three points enclose nothing and are left out.
        for (std::size_t s = 0; s < count;) {
            std::size_t e = s;
            while (e + 1 < count && !closesFigure(types[e]) && !isFlatStart(types[e + 1]))
                ++e;
            if (e - s >= 2) {
                beginPolyline(text, kLayerPecas);
                for (std::size_t i = s; i <= e; ++i)
                    addVertex(text, entry.X + static_cast<double>(points[i].X),
                              entry.Y + entry.Height - static_cast<double>(points[i].Y));
                addGroup(text, "0", "SEQEND");
            }
            s = e + 1;
        }
        if (entry.Lines == nullptr)
            continue;
        GetFlatOutline(*entry.Lines, points, types);
        const std::size_t lineCount = points.size();
        for (std::size_t s = 0; s < lineCount;) {
            std::size_t e = s;
            while (e + 1 < lineCount && !isFlatStart(types[e + 1]))
                ++e;
            if (e > s) {
                beginPolyline(text, kLayerPecas, false);
                for (std::size_t i = s; i <= e; ++i)
                    addVertex(text, entry.X + static_cast<double>(points[i].X),
                              entry.Y + entry.Height - static_cast<double>(points[i].Y));
                addGroup(text, "0", "SEQEND");
            }
            s = e + 1;
        }
    }
    if (Labels)
        text += DxfEtiquetas(*Labels);
    addGroup(text, "0", "ENDSEC");
    addGroup(text, "0", "EOF");
    return text;
}

void WriteNestSvg(const std::string &FileName, double W, double H,
                  const TNestVectorEntries &Entries, bool IncludeSheetOutline,
                  const std::vector<TNestLabel> *Labels) {
    const std::string text = NestSvgText(W, H, Entries, IncludeSheetOutline, Labels);
    platform::writeFileAtomically(FileName, std::string(kUtf8Bom) + withCrLf(text));
}

void WriteNestDxf(const std::string &FileName, double W, double H,
                  const TNestVectorEntries &Entries, bool IncludeSheetOutline,
                  const std::vector<TNestLabel> *Labels) {
    // Every text of the file is ASCII, so it reads the same in any ANSI code page.
    const std::string text = NestDxfText(W, H, Entries, IncludeSheetOutline, Labels);
    platform::writeFileAtomically(FileName, withCrLf(text));
}

} // namespace lumbrava::output
