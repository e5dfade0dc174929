#pragma once
// The line syntax shared by the profile-string functions and MemIniFile.

#include <optional>
#include <string_view>
#include <utility>

namespace lumbrava::platform::detail {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

inline char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Names of sections and keys compare without regard to ASCII case.
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// "[name]" (blanks allowed around) gives the trimmed name; any other line nullopt.
inline std::optional<std::string_view> sectionName(std::string_view line) {
    line = trimBlanks(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return trimBlanks(line.substr(1, line.size() - 2));
}

inline bool isComment(std::string_view line) {
    line = trimBlanks(line);
    return !line.empty() && line.front() == ';';
}

// "key=value" gives the trimmed key and value; a line without '=' gives the whole
// trimmed line as key and an empty value; blank lines and comments give nullopt.
inline std::optional<std::pair<std::string_view, std::string_view>>
keyValue(std::string_view line) {
    line = trimBlanks(line);
    if (line.empty() || line.front() == ';')
        return std::nullopt;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::pair{line, std::string_view{}};
    return std::pair{trimBlanks(line.substr(0, eq)), trimBlanks(line.substr(eq + 1))};
}

} // namespace lumbrava::platform::detail
