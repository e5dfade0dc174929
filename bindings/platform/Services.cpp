/*
 * Answers questions about the system (folders, clock, identifiers, own path) and reads or changes
 * one key of an INI file. The folder lookups go from an override variable through an XDG variable
 * to a path under HOME, with the empty string meaning "not found" at each stage. Both profile
 * functions load the whole file through readFileBytes and split it into lines; the writer rebuilds
 * the full text and hands it to writeFileAtomically. Nothing is cached between calls, so each
 * profile call sees the file as it is on disk.
 */
#include "bindings/platform/Services.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/IniSyntax.h"
#include "bindings/platform/SafeFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumbrava::platform {

namespace {

// XDG base-directory variables count only when they hold an absolute path.
std::string xdgFolder(const char *variable, const char *homeRelative) {
    const std::string value = environmentVariable(variable);
    if (!value.empty() && value.front() == '/')
        return value;
    const std::string home = environmentVariable("HOME");
    if (home.empty())
        return {};
    return joinPath(home, homeRelative);
}

bool isDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits text into lines; a final line without a line end counts too.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// A line break inside a name or value would be written out as further lines, which later reads
// could take for other keys or section headers.
void checkProfileName(const std::string &text, const char *what) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw ArgumentError(std::string("Line break in profile ") + what + " \"" + text + "\"");
}

} // namespace

// A variable set to nothing looks the same as an unset one, and the folder lookups rely on this to
// move on to their next choice.
std::string environmentVariable(const std::string &name) {
    const char *value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

std::string localAppDataFolder() {
    const std::string value = environmentVariable("LOCALAPPDATA");
    return value.empty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : value;
}

std::string appDataFolder() {
    const std::string value = environmentVariable("APPDATA");
    return value.empty() ? xdgFolder("XDG_CONFIG_HOME", ".config") : value;
}

std::string joinPath(const std::string &a, const std::string &b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    // Drops at most one slash: "a/" and "/b" give "a/b".
    const bool aSlash = a.back() == '/';
    const bool bSlash = b.front() == '/';
    if (aSlash && bSlash)
        return a + b.substr(1);
    if (aSlash || bSlash)
        return a + b;
    return a + '/' + b;
}

std::uint32_t tickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Keeps the low 32 bits, so the count wraps after about 49.7 days. An unsigned 32-bit
    // difference of two readings stays right across one wrap.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

Guid createGuid() {
    thread_local std::random_device device;
    auto word = [] { return static_cast<std::uint32_t>(device()); };
    Guid g;
    g.data1 = word();
    // One word serves two fields: 0x12345678 gives data2 0x1234 and data3 0x4678, its top nibble
    // replaced by the version.
    const std::uint32_t w2 = word();
    g.data2 = static_cast<std::uint16_t>(w2 >> 16);
    // Version 4 (random) in the high nibble of data3, variant 10xx in data4[0].
    g.data3 = static_cast<std::uint16_t>((w2 & 0x0FFFu) | 0x4000u);
    for (int i = 0; i < 8; i += 4) {
        const std::uint32_t w = word();
        for (int k = 0; k < 4; ++k)
            g.data4[i + k] = static_cast<std::uint8_t>(w >> (8 * k));
    }
    // Must follow the loop, which fills data4[0] with random bits. 0xFF becomes 0xBF.
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3Fu) | 0x80u);
    return g;
}

std::string guidToString(const Guid &guid) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(38);
    // Emits the highest nibble first and keeps leading zeros, so put(0x2A, 4) appends "002A" and
    // the result is 38 characters for every identifier.
    auto put = [&](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            s += kHex[(value >> shift) & 0xF];
    };
    s += '{';
    put(guid.data1, 8);
    s += '-';
    put(guid.data2, 4);
    s += '-';
    put(guid.data3, 4);
    s += '-';
    put(guid.data4[0], 2);
    put(guid.data4[1], 2);
    s += '-';
    for (int i = 2; i < 8; ++i)
        put(guid.data4[i], 2);
    s += '}';
    return s;
}

std::string moduleFileName() {
    Dl_info info{};
    link_map *map = nullptr;
    const auto self = reinterpret_cast<void *>(&moduleFileName);
    std::string name;
    // The address of this very function tells the loader which loaded object to report.
    if (::dladdr1(self, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) != 0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        name = map->l_name;
    if (name.empty()) {
        // The main program's link map has no name: ask the kernel for it.
        std::vector<char> buffer(4096);
        // readlink adds no terminating zero, so the string is built from the returned length.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (n <= 0)
            return {};
        return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    // The loader's name may be relative or pass through links. If it cannot be resolved, it is
    // returned as the loader gave it.
    if (char *full = ::realpath(name.c_str(), nullptr)) {
        name = full;
        std::free(full);
    }
    return name;
}

bool fileExists(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void forceDirectories(const std::string &path) {
    if (path.empty())
        throw FileError("Unable to create directory \"\". The path is empty");
    std::string partial;
    std::size_t pos = 0;
    // Makes each prefix in turn, parents first: "/a/b" skips the empty prefix, then tries "/a" and
    // "/a/b". A trailing slash only repeats the last folder, which then already exists.
    while (pos <= path.size()) {
        const auto slash = path.find('/', pos);
        const auto end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        pos = end + 1;
        if (partial.empty() || partial == "." || partial == "..")
            continue;
        if (::mkdir(partial.c_str(), 0777) == 0)
            continue;
        const int error = errno;
        // An existing folder is fine, including one another process made a moment ago. Any other
        // existing entry is reported as "not a directory".
        if (error == EEXIST && isDirectory(partial))
            continue;
        throw FileError("Unable to create directory \"" + path + "\". " +
                        std::strerror(error == EEXIST ? ENOTDIR : error));
    }
}

std::string readProfileString(const std::string &section, const std::string &key,
                              const std::string &defaultValue, const std::string &path) {
    const auto data = readFileBytes(path);
    if (!data)
        return defaultValue;
    std::string_view text = *data;
    if (text.starts_with(detail::kUtf8Bom))
        text.remove_prefix(detail::kUtf8Bom.size());
    bool inSection = false;
    for (const std::string_view line : splitLines(text)) {
        if (const auto name = detail::sectionName(line)) {
            // Set anew at each header, so a later section of the same name is searched too; the
            // first matching key wins.
            inSection = detail::equalsNoCase(*name, section);
            continue;
        }
        if (!inSection || line.find('=') == std::string_view::npos)
            continue;
        if (const auto kv = detail::keyValue(line); kv && detail::equalsNoCase(kv->first, key)) {
            std::string_view value = kv->second;
            // As the system's profile functions do, one pair of enclosing quotes is dropped.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return defaultValue;
}

void writeProfileString(const std::string &section, const std::string &key,
                        const std::string &value, const std::string &path) {
    checkProfileName(section, "section");
    checkProfileName(key, "key");
    checkProfileName(value, "value");
    int error = 0;
    const auto data = readFileBytes(path, &error);
    // Only a missing file counts as empty. Going on after another read error would replace the
    // file's contents with this one entry.
    if (!data && error != ENOENT)
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(error));
    std::string_view text = data ? std::string_view(*data) : std::string_view();
    // The mark is taken off so that a header on the first line is recognised, and put back when
    // the text is rebuilt.
    const bool bom = text.starts_with(detail::kUtf8Bom);
    if (bom)
        text.remove_prefix(detail::kUtf8Bom.size());
    // Keep the file's own line ends; new files get CR LF.
    const bool lf = !text.empty() && text.find("\r\n") == std::string_view::npos;
    const std::string eol = lf ? "\n" : "\r\n";

    std::vector<std::string> lines;
    for (const auto line : splitLines(text))
        lines.emplace_back(line);
    const std::string entry = key + "=" + value;

    // Line indexes, -1 while not found. lastFilled is the last non-blank line of the section, at
    // first its header.
    std::ptrdiff_t sectionAt = -1, keyAt = -1, lastFilled = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = detail::sectionName(lines[i]);
        // The search ends at the next header, so only the first section of that name is changed.
        if (sectionAt >= 0 && name)
            break;
        if (sectionAt < 0) {
            if (name && detail::equalsNoCase(*name, section))
                sectionAt = lastFilled = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        if (!detail::trimBlanks(lines[i]).empty())
            lastFilled = static_cast<std::ptrdiff_t>(i);
        if (lines[i].find('=') == std::string::npos)
            continue;
        if (const auto kv = detail::keyValue(lines[i]);
            kv && detail::equalsNoCase(kv->first, key)) {
            keyAt = static_cast<std::ptrdiff_t>(i);
            break;
        }
    }
    if (keyAt >= 0) {
        // Replaces the whole line: the key takes the caller's spelling, and old blanks or quotes
        // go.
        lines[static_cast<std::size_t>(keyAt)] = entry;
    } else if (sectionAt >= 0) {
        // Keeps the blank lines before the next section. With "[A]", "x=1", "", "[B]", lastFilled
        // is 1 and the entry goes in at index 2, above the blank line.
        lines.insert(lines.begin() + lastFilled + 1, entry);
    } else {
        // Sets the new section off with a blank line, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !detail::trimBlanks(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }

    // Every line gets the chosen line end, so mixed ends become uniform and an unterminated last
    // line gains one.
    std::string out = bom ? std::string(detail::kUtf8Bom) : std::string();
    for (const auto &line : lines)
        out += line + eol;
    writeFileAtomically(path, out);
}

} // namespace lumbrava::platform
