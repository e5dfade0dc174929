/*
 * Keeps a whole INI file as a list of sections, each with its list of entries, and answers reads
 * and changes from that list alone. The constructor cleans the bytes and hands them to load(),
 * which copies the text, so nothing points into the file data afterwards. Reads go through
 * findSection() and findEntry(), then convert the stored text on each call, falling back to the
 * caller's default. Writes end in writeString(), which checks names before it touches the list.
 * Changes reach the disk only through updateFile(), which rebuilds the file from the list and so
 * leaves out comments dropped on loading.
 */
#include "bindings/platform/IniFile.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/IniSyntax.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace lumbrava::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is invalid.
std::size_t utf8SequenceLength(std::string_view s) {
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and fail the
    // range tests. `s` must not be empty, since byte 0 is read unconditionally.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80)
        return 1;
    std::size_t n;
    std::uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, so the
    // overlong test below needs no two-byte case.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07u;
    } else {
        // A stray continuation byte, C0, C1 and anything from F5 up end here.
        return 0;
    }
    if (s.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    // The same character must not have two spellings: E0 80 80 decodes to 0, below 0x800, and is
    // refused.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF)
        return 0;
    return n;
}

std::string sanitiseUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = utf8SequenceLength(text);
        if (n == 0) {
            out += kReplacement;
            // Skipping a single byte lets decoding pick up at the next good character. E2 82
            // followed by "A" gives two replacement characters and then "A", so the letter is not
            // swallowed.
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Accepts the whole trimmed text or nothing: "12 px" gives nullopt, not 12. The sign is taken off
// before the prefix is looked at, so "-0x10" reads as -16.
std::optional<int> parseInteger(std::string_view text) {
    text = detail::trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Requiring more than two characters leaves a bare "0x" in base 10, where parsing stops at the
    // "x" and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // One sign has been consumed already; this turns away "--5" and "0x-5".
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    if (base == 16) {
        // Hexadecimal is a 32-bit pattern: 0xFFFFFFFF reads as -1.
        if (magnitude > 0xFFFFFFFFu)
            return std::nullopt;
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        // The negation is done unsigned, where it wraps, because negating the pattern 0x80000000
        // as an int would overflow.
        return negative ? static_cast<int>(0 - static_cast<std::uint32_t>(bits)) : bits;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (magnitude > kMax + (negative ? 1 : 0))
        return std::nullopt;
    const long long value =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<int>(value);
}

} // namespace

// The byte-order mark has to go before load(), since it is no blank and would keep a "[name]" on
// the first line from being recognised.
MemIniFile::MemIniFile(std::string path) : path_(std::move(path)) {
    if (const auto data = readFileBytes(path_)) {
        std::string_view text = *data;
        if (text.starts_with(detail::kUtf8Bom))
            text.remove_prefix(detail::kUtf8Bom.size());
        if (text.find('\0') == std::string_view::npos)
            load(sanitiseUtf8(text));
    }
}

// Trimming each line also removes the CR of a CR LF ending. `current` points into sections_, which
// may move when it grows, so it is set again right after each push_back.
void MemIniFile::load(std::string_view text) {
    Section *current = nullptr;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = detail::trimBlanks(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || detail::isComment(line))
            continue;
        if (const auto name = detail::sectionName(line)) {
            // Reusing the section found is what merges repeats: later keys are appended to the
            // first occurrence.
            current = findSection(*name);
            if (current == nullptr) {
                sections_.push_back(Section{std::string(*name), {}});
                current = &sections_.back();
            }
            continue;
        }
        if (current == nullptr)
            continue;
        // Always holds a pair here, because blank lines and comments were skipped above. Repeated
        // keys are all kept; lookups see the first, and updateFile() writes every one.
        const auto kv = detail::keyValue(line);
        const bool hasValue = line.find('=') != std::string_view::npos;
        current->entries.push_back(
            Entry{std::string(kv->first), std::string(kv->second), hasValue});
    }
}

// The pointer stays good only until sections_ is changed.
const MemIniFile::Section *MemIniFile::findSection(std::string_view name) const {
    for (const auto &s : sections_)
        if (detail::equalsNoCase(s.name, name))
            return &s;
    return nullptr;
}

MemIniFile::Section *MemIniFile::findSection(std::string_view name) {
    // Casting const away is allowed because this overload runs only on a non-const object.
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const MemIniFile::Entry *MemIniFile::findEntry(std::string_view section,
                                               std::string_view key) const {
    const Section *s = findSection(section);
    if (s == nullptr)
        return nullptr;
    for (const auto &e : s->entries)
        if (detail::equalsNoCase(e.key, key))
            return &e;
    return nullptr;
}

std::string MemIniFile::readString(std::string_view section, std::string_view key,
                                   const std::string &defaultValue) const {
    const Entry *e = findEntry(section, key);
    // A key line without '=' counts as present, so it gives an empty text rather than the default.
    return e ? e->value : defaultValue;
}

int MemIniFile::readInteger(std::string_view section, std::string_view key,
                            int defaultValue) const {
    const Entry *e = findEntry(section, key);
    if (e == nullptr)
        return defaultValue;
    return parseInteger(e->value).value_or(defaultValue);
}

double MemIniFile::readFloat(std::string_view section, std::string_view key,
                             double defaultValue) const {
    const Entry *e = findEntry(section, key);
    if (e == nullptr)
        return defaultValue;
    // Parsing follows the separator in force now; "1,5" written under a comma gives the default
    // once the separator is a full stop.
    return tryParseFloat(e->value).value_or(defaultValue);
}

// All checks come before the first change, so a throw leaves the contents untouched.
void MemIniFile::writeString(std::string_view section, std::string_view key,
                             std::string_view value) {
    const std::string_view trimmedSection = detail::trimBlanks(section);
    const std::string_view trimmedKey = detail::trimBlanks(key);
    if (trimmedSection.empty() || hasLineBreak(section))
        throw ArgumentError("Invalid INI section name \"" + std::string(section) + "\"");
    // With '=' allowed, key "a=b" and value "c" would be written as "a=b=c" and come back as key
    // "a" with value "b=c".
    if (trimmedKey.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        trimmedKey.front() == ';' || trimmedKey.front() == '[')
        throw ArgumentError("Invalid INI key name \"" + std::string(key) + "\"");
    if (hasLineBreak(value))
        throw ArgumentError("Line break in the INI value of \"" + std::string(key) + "\"");

    Section *s = findSection(trimmedSection);
    if (s == nullptr) {
        sections_.push_back(Section{std::string(trimmedSection), {}});
        s = &sections_.back();
    }
    for (auto &e : s->entries) {
        if (detail::equalsNoCase(e.key, trimmedKey)) {
            // An existing key keeps its spelling and place; only its value changes.
            e.value = std::string(value);
            e.hasValue = true;
            return;
        }
    }
    s->entries.push_back(Entry{std::string(trimmedKey), std::string(value), true});
}

void MemIniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void MemIniFile::writeFloat(std::string_view section, std::string_view key, double value) {
    writeString(section, key, formatGeneral(value));
}

bool MemIniFile::sectionExists(std::string_view section) const {
    return findSection(section) != nullptr;
}

bool MemIniFile::valueExists(std::string_view section, std::string_view key) const {
    return findEntry(section, key) != nullptr;
}

std::vector<std::string> MemIniFile::sections() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto &s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> MemIniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            names.push_back(e.key);
    return names;
}

void MemIniFile::eraseSection(std::string_view section) {
    std::erase_if(sections_,
                  [&](const Section &s) { return detail::equalsNoCase(s.name, section); });
}

void MemIniFile::deleteKey(std::string_view section, std::string_view key) {
    // Removes every duplicate of the key. Taking out just the first would uncover the next one,
    // and the key would still seem to exist.
    if (Section *s = findSection(section))
        std::erase_if(s->entries, [&](const Entry &e) { return detail::equalsNoCase(e.key, key); });
}

void MemIniFile::updateFile() const {
    std::string out(detail::kUtf8Bom);
    for (const auto &s : sections_) {
        out += '[' + s.name + "]\r\n";
        for (const auto &e : s.entries) {
            out += e.key;
            // Without this test a line "flag" would come back as "flag=".
            if (e.hasValue)
                out += '=' + e.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    writeFileAtomically(path_, out);
}

} // namespace lumbrava::platform
