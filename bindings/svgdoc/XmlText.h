#pragma once
// The characters XML 1.0 can hold, checked in what the drawing brings and enforced in what
// is written. Private to this folder.

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumbrava::svgdoc::detail {

// Whether XML 1.0 can hold the code point: tab, line feed, carriage return, and U+0020 to
// U+10FFFF but the surrogates, U+FFFE and U+FFFF.
constexpr bool isXmlChar(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The text with every character XML cannot hold left out and every byte that breaks UTF-8
// replaced by U+FFFD; nullopt when it holds none (the usual case, which copies nothing).
std::optional<std::string> xmlSafe(std::string_view text);

// Makes every name and value in the subtree holdable by XML (see xmlSafe), so that writing
// it gives a well-formed file whatever the commands put into it.
void makeXmlSafe(pugi::xml_node subtree);

// What the XML parser reads from the text but a well-formed document cannot hold: a
// character reference to no XML character, an attribute given twice on one element, a
// character XML cannot hold. The text is parsed again for it, with references left as
// written; nullopt when there is none, else the offset in the text and what is wrong.
struct IllFormed {
    std::ptrdiff_t offset = 0;
    std::string what;
};
std::optional<IllFormed> findIllFormed(std::string_view text, unsigned parseOptions);

} // namespace lumbrava::svgdoc::detail
