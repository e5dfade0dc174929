/*
 * Checks and repairs text against the characters XML 1.0 can hold, on both the reading and the
 * writing side. A strict UTF-8 decoder underlies both sides: its zero length marks broken bytes,
 * and isXmlChar then judges the code points that did decode. For writing, a tree is walked and its
 * values are rewritten where they need it. For reading, the source is parsed a second time with
 * references left raw, and the walk stops at the first problem, returned with its offset.
 */
#include "bindings/svgdoc/XmlText.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace lumbrava::svgdoc::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The code point of the UTF-8 sequence at `i` and its length; length 0 when the bytes there
// break UTF-8 (overlong forms, surrogates and code points above U+10FFFF included).
std::pair<std::uint32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return {c, 1};
    std::size_t length = 0;
    // `least` is the smallest code point that needs this many bytes, which exposes overlong forms:
    // C0 80 decodes to 0, below 0x80, and is refused.
    std::uint32_t code = 0, least = 0;
    if ((c & 0xE0) == 0xC0)
        length = 2, code = c & 0x1Fu, least = 0x80;
    else if ((c & 0xF0) == 0xE0)
        length = 3, code = c & 0x0Fu, least = 0x800;
    else if ((c & 0xF8) == 0xF0)
        length = 4, code = c & 0x07u, least = 0x10000;
    else
        return {0, 0};
    // Must come before the loop, which reads the continuation bytes without a bounds check of its
    // own.
    if (i + length > s.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

std::string codeText(std::uint32_t code) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string hex;
    // The size test pads to four digits and also makes code 0 print: 0xB gives "U+000B", while
    // 0x1FFFF keeps its five digits.
    for (; code != 0 || hex.size() < 4; code >>= 4)
        hex.insert(hex.begin(), kDigits[code & 0xF]);
    return "U+" + hex;
}

// Where the text holds a character XML cannot hold or breaks UTF-8, and what.
std::optional<std::pair<std::size_t, std::string>> badCharacter(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto [code, length] = decode(s, i);
        if (length == 0)
            return std::pair{i, std::string("invalid UTF-8")};
        if (!isXmlChar(code))
            return std::pair{i, "the character " + codeText(code) + ", which XML cannot hold"};
        i += length;
    }
    return std::nullopt;
}

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where a character reference the parser would decode ("&#...;") names no XML character.
// A reference that does not end in ';' is kept as text by the parser, so it is passed over.
std::optional<std::pair<std::size_t, std::string>> badReference(std::string_view s) {
    for (std::size_t i = s.find("&#"); i != std::string_view::npos; i = s.find("&#", i + 2)) {
        std::size_t j = i + 2;
        // Only a lower-case x starts a hexadecimal reference. In "&#X41;" the digit loop stops at
        // once on the X, which is no ';', so the text is passed over.
        const bool hex = j < s.size() && s[j] == 'x';
        if (hex)
            ++j;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        // Clamping to 0x110000, one past the last code point, keeps a long run of digits from
        // wrapping round to a valid character and lets the value fit the later 32-bit cast.
        for (int d = 0; j < s.size() && (d = digitValue(s[j], hex)) >= 0; ++j, ++digits)
            value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<unsigned>(d),
                                            0x110000);
        if (j >= s.size() || s[j] != ';')
            continue;
        if (digits == 0 || !isXmlChar(static_cast<std::uint32_t>(value))) {
            std::string written(s.substr(i, std::min<std::size_t>(j + 1 - i, 24)));
            if (j + 1 - i > 24)
                written += "...";
            return std::pair{i, "the character reference " + written +
                                    " names no character XML can hold"};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> xmlSafe(std::string_view text) {
    std::size_t i = 0;
    // Scans up to the first offending character without copying; the text before it is known to be
    // good and is taken over whole.
    for (std::size_t length = 0; i < text.size(); i += length) {
        std::uint32_t code = 0;
        std::tie(code, length) = decode(text, i);
        if (length == 0 || !isXmlChar(code))
            break;
    }
    if (i == text.size())
        return std::nullopt;
    std::string out(text.substr(0, i));
    while (i < text.size()) {
        const auto [code, length] = decode(text, i);
        // Advances one byte only, so decoding can pick up again at the next good character. A
        // cut-off sequence E2 82 at the end therefore gives two replacement characters.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (isXmlChar(code))
            out.append(text.substr(i, length));
        // Also steps over a character that was not appended, which is how a well-encoded but
        // forbidden one gets dropped.
        i += length;
    }
    return out;
}

void makeXmlSafe(pugi::xml_node subtree) {
    // An explicit stack instead of recursion, so deeply nested drawings cannot exhaust the call
    // stack.
    std::vector<pugi::xml_node> stack{subtree};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (const auto safe = xmlSafe(n.value()))
            n.set_value(safe->c_str());
        for (pugi::xml_attribute a : n.attributes())
            if (const auto safe = xmlSafe(a.value()))
                a.set_value(safe->c_str());
        for (pugi::xml_node c : n.children())
            stack.push_back(c);
    }
}

std::optional<IllFormed> findIllFormed(std::string_view text, unsigned parseOptions) {
    pugi::xml_document raw;
    // With parse_escapes off, references stay visible to badReference. With parse_eol off too, CR
    // LF pairs are not shortened, so an offset within a text value still matches the source.
    if (!raw.load_buffer(text.data(), text.size(),
                         parseOptions & ~(pugi::parse_escapes | pugi::parse_eol)))
        return std::nullopt; // the parse that failed already said why
    std::vector<std::string_view> names;
    std::vector<pugi::xml_node> stack{raw};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        // For a text node offset_debug() is where its value starts, so the two offsets add up.
        // Problems in names and attributes pass 0 and are reported at the node itself.
        const auto at = [&](std::size_t offset, std::string what) {
            return IllFormed{n.offset_debug() + static_cast<std::ptrdiff_t>(offset),
                             std::move(what)};
        };
        if (auto bad = badCharacter(n.name()))
            return at(0, std::move(bad->second));
        const std::string_view value = n.value();
        if (auto bad = badCharacter(value))
            return at(bad->first, std::move(bad->second));
        // Character references have no meaning in CDATA sections and comments, so only plain text
        // is searched for them here.
        if (n.type() == pugi::node_pcdata)
            if (auto bad = badReference(value))
                return at(bad->first, std::move(bad->second));
        names.clear();
        for (const pugi::xml_attribute a : n.attributes()) {
            names.emplace_back(a.name());
            for (const std::string_view part : {std::string_view(a.name()),
                                                std::string_view(a.value())})
                if (auto bad = badCharacter(part))
                    return at(0, std::move(bad->second));
            if (n.type() == pugi::node_element)
                if (auto bad = badReference(a.value()))
                    return at(0, std::move(bad->second));
        }
        // Sorting brings equal names together for adjacent_find. The views point into `raw`, which
        // outlives them.
        std::sort(names.begin(), names.end());
        if (const auto twice = std::adjacent_find(names.begin(), names.end());
            twice != names.end())
            return at(0, "the attribute " + std::string(*twice) + " is given twice");
        // Pushed last to first so that the first child is popped first: nodes are visited in
        // document order and the earliest faulty one is reported.
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            stack.push_back(c);
    }
    return std::nullopt;
}

} // namespace lumbrava::svgdoc::detail
