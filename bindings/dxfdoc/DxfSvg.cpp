#include "bindings/dxfdoc/DxfSvg.h"

#include "bindings/platform/NumberFormat.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace lumbrava::dxfdoc::detail {

namespace {

// Whether XML can hold the character: not the control characters other than tab, LF and CR,
// nor U+FFFE and U+FFFF.
bool xmlCharacter(unsigned code) {
    return code >= 0x20 ? code != 0xFFFE && code != 0xFFFF
                        : code == 0x09 || code == 0x0A || code == 0x0D;
}

// Text read from a file before version 2007 is in the drawing's code page; the common case
// is Latin-1/Windows-1252, which is taken when the text is not UTF-8 already. Characters that
// XML cannot hold are dropped, so that the document stays well-formed.
std::string toUtf8(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    bool utf8 = true;
    for (std::size_t i = 0; i < s.size() && utf8;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80                 ? 0
                              : c >= 0xC2 && c <= 0xDF ? 1
                              : c >= 0xE0 && c <= 0xEF ? 2
                              : c >= 0xF0 && c <= 0xF4 ? 3
                                                       : 4;
        unsigned code = n == 0 ? c : n == 1 ? c & 0x1Fu : n == 2 ? c & 0x0Fu : c & 0x07u;
        utf8 = n < 4 && i + n < s.size();
        for (std::size_t k = 1; utf8 && k <= n; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            utf8 = (b & 0xC0) == 0x80;
            code = (code << 6) | (b & 0x3Fu);
        }
        // No overlong forms, surrogates or code points past U+10FFFF.
        const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        utf8 = utf8 && code >= least[n] && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
        if (utf8 && xmlCharacter(code))
            out.append(s, i, n + 1);
        i += n + 1;
    }
    if (utf8)
        return out;
    out.clear();
    for (unsigned char c : s) {
        if (c < 0x80) {
            if (xmlCharacter(c))
                out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Six decimals: a micrometre in a millimetre drawing, trailing zeros dropped.
std::string number(double v) {
    return platform::formatFixedShort(v, 6);
}

std::string colourText(Rgb8 c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r & 255, c.g & 255, c.b & 255);
    return buf;
}

// Path data in the SVG form's user space: (x, -y).
std::string pathData(const std::vector<const Piece *> &pieces) {
    std::string d;
    const auto pt = [&](Pt p) { d += number(p.x) + ' ' + number(-p.y); };
    for (const Piece *p : pieces) {
        if (!d.empty())
            d += ' ';
        d += 'M';
        pt(p->start);
        for (const Seg &s : p->segs) {
            if (s.curve) {
                d += " C";
                pt(s.c1);
                d += ' ';
                pt(s.c2);
                d += ' ';
            } else {
                d += " L";
            }
            pt(s.end);
        }
        if (p->closed)
            d += " Z";
    }
    return d;
}

// `layer` is the layer of the shape's SVG layer; members on another DXF layer say theirs.
void addPartPaths(pugi::xml_node parent, const Part &part, const std::string &id,
                  double strokeWidth, const std::string &layer) {
    // One path per layer and colour, so that cut and engrave stay apart; several make a group.
    std::vector<std::pair<std::string, Rgb8>> kinds;
    for (const Piece &p : part.outlines)
        if (std::find(kinds.begin(), kinds.end(), std::pair{p.layer, p.colour}) == kinds.end())
            kinds.push_back({p.layer, p.colour});
    pugi::xml_node into = parent;
    if (kinds.size() > 1) {
        into = parent.append_child("g");
        into.append_attribute("id") = id.c_str();
    }
    int n = 0;
    for (const auto &[pieceLayer, c] : kinds) {
        std::vector<const Piece *> pieces;
        for (const Piece &p : part.outlines)
            if (p.colour == c && p.layer == pieceLayer)
                pieces.push_back(&p);
        pugi::xml_node path = into.append_child("path");
        const std::string pid = kinds.size() > 1 ? id + "-" + std::to_string(++n) : id;
        path.append_attribute("id") = pid.c_str();
        if (pieceLayer != layer)
            path.append_attribute("data-layer") = toUtf8(pieceLayer).c_str();
        path.append_attribute("d") = pathData(pieces).c_str();
        const std::string style = "fill:none;fill-rule:evenodd;stroke:" + colourText(c) +
                                  ";stroke-width:" + number(strokeWidth);
        path.append_attribute("style") = style.c_str();
    }
}

// A text element in the SVG form: drawn in its own frame (y down there), which the
// transform maps through the DXF frame (y up) into user space.
void addText(pugi::xml_node parent, const PlacedText &t) {
    const Xform f{1, 0, 0, -1, 0, 0};
    const Xform m = f * t.text.frame * f;
    pugi::xml_node e = parent.append_child("text");
    e.append_attribute("id") = t.id.c_str();
    if (!t.layer.empty())
        e.append_attribute("data-layer") = toUtf8(t.layer).c_str();
    e.append_attribute("transform") =
        ("matrix(" + number(m.a) + " " + number(m.b) + " " + number(m.c) + " " + number(m.d) + " " +
         number(m.e) + " " + number(m.f) + ")")
            .c_str();
    // DejaVu Sans capitals are 0.73 em high.
    const char *anchors[] = {"start", "middle", "end"};
    const std::string style = "font-family:DejaVu Sans;font-size:" + number(t.text.height / 0.73) +
                              ";fill:" + colourText(t.colour) + ";stroke:none;text-anchor:" +
                              anchors[std::clamp(t.text.anchor, 0, 2)];
    e.append_attribute("style") = style.c_str();
    double y = -t.text.firstLine;
    for (const std::string &line : t.text.lines) {
        pugi::xml_node span = e.append_child("tspan");
        span.append_attribute("x") = "0";
        span.append_attribute("y") = number(y).c_str();
        span.append_child(pugi::node_pcdata).set_value(toUtf8(line).c_str());
        y += t.text.lineStep;
    }
}

} // namespace

UnitChoice unitOf(int insUnits) {
    switch (insUnits) {
    case 1:
        return {"in", 1};
    case 2:
        return {"mm", 304.8}; // feet
    case 3:
        return {"mm", 1609344}; // miles
    case 5:
        return {"cm", 1};
    case 6:
        return {"m", 1};
    case 7:
        return {"mm", 1e6}; // kilometres
    case 8:
        return {"mm", 25.4e-6}; // microinches
    case 9:
        return {"mm", 0.0254}; // mils
    case 10:
        return {"mm", 914.4}; // yards
    case 11:
        return {"mm", 1e-7}; // angstroms
    case 12:
        return {"mm", 1e-6}; // nanometres
    case 13:
        return {"mm", 1e-3}; // microns
    case 14:
        return {"mm", 100}; // decimetres
    default:
        return {"mm", 1}; // millimetres, unitless and the rest
    }
}

double unitMillimetres(const std::string &unit) {
    return unit == "in" ? 25.4 : unit == "cm" ? 10 : unit == "m" ? 1000 : 1;
}

std::string svgForm(const std::vector<Layer> &layers, const std::vector<OutShape> &shapes,
                    const std::string &svgUnit, double width, double height, double strokeWidth) {
    pugi::xml_document doc;
    pugi::xml_node svg = doc.append_child("svg");
    svg.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
    svg.append_attribute("xmlns:inkscape") = "http://www.inkscape.org/namespaces/inkscape";
    svg.append_attribute("width") = (number(width) + svgUnit).c_str();
    svg.append_attribute("height") = (number(height) + svgUnit).c_str();
    svg.append_attribute("viewBox") =
        ("0 " + number(-height) + " " + number(width) + " " + number(height)).c_str();
    std::map<std::string, pugi::xml_node> groups;
    int layerNo = 0;
    for (const Layer &l : layers) {
        pugi::xml_node g = svg.append_child("g");
        g.append_attribute("id") = ("layer-" + std::to_string(++layerNo)).c_str();
        g.append_attribute("inkscape:groupmode") = "layer";
        g.append_attribute("inkscape:label") = toUtf8(l.name).c_str();
        if (l.hidden)
            g.append_attribute("style") = "display:none";
        groups[l.name] = g;
    }
    for (const OutShape &s : shapes) {
        pugi::xml_node layer = groups.count(s.layer) ? groups[s.layer] : svg;
        if (!s.group) {
            addPartPaths(layer, s.parts.front(), s.id, strokeWidth, s.layer);
            continue;
        }
        if (!s.parts.empty() || s.texts.size() > 1 ||
            (s.texts.size() == 1 && s.texts[0].id != s.id)) {
            pugi::xml_node g = layer.append_child("g");
            g.append_attribute("id") = s.id.c_str();
            int n = 0;
            for (const Part &part : s.parts)
                addPartPaths(g, part, s.id + "." + std::to_string(++n), strokeWidth, s.layer);
            for (const PlacedText &t : s.texts)
                addText(g, t);
        } else if (s.texts.size() == 1) {
            addText(layer, s.texts[0]);
        }
        // An insert of nothing shows nothing.
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration);
    return out.str();
}

} // namespace lumbrava::dxfdoc::detail
