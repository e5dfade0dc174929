#pragma once
// An INI file held in memory: read whole when constructed, changed in memory, written
// back whole by updateFile().

#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::platform {

// Section and key names match without regard to ASCII letter case; sections and keys
// keep their file order (new ones go at the end). Reading drops comment lines (';'),
// blank lines and key lines before the first section; a repeated section is merged into
// its first occurrence. The file is read as UTF-8 (a byte-order mark is dropped, invalid
// sequences become U+FFFD); a missing or unreadable file, or one holding NUL bytes (not
// text), gives an empty file. Cost: lookups are linear in the number of sections and keys.
class MemIniFile {
public:
    explicit MemIniFile(std::string path);

    const std::string &fileName() const { return path_; }

    // The value of the first `key` in `section`, or `defaultValue` when either is missing.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string &defaultValue) const;
    // Decimal (optional sign) or "0x" hexadecimal (32 bits); anything else, and values
    // beyond 32 bits, give `defaultValue`.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // A number in the user's locale format (tryParseFloat); unreadable gives `defaultValue`.
    double readFloat(std::string_view section, std::string_view key, double defaultValue) const;

    // Sets the key, adding section and key as needed. Throws ArgumentError for an empty
    // key or one holding '=' or starting with ';' or '[', and for names or values holding
    // a line break: they could not be read back.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    // Written in the general 15-digit format of the user's locale (formatGeneral).
    void writeFloat(std::string_view section, std::string_view key, double value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    // Section names in file order, as spelt in the file.
    std::vector<std::string> sections() const;
    // Key names of `section` in file order (empty when it is missing).
    std::vector<std::string> keys(std::string_view section) const;
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    // Writes the whole file: UTF-8 byte-order mark, then per section "[name]", one
    // "key=value" line per key and an empty line, all ending in CR LF. Goes through a
    // temporary file and a rename, so a failure leaves the old file as it was; throws
    // FileError (path and reason) then.
    void updateFile() const;

private:
    struct Entry {
        std::string key;
        std::string value;
        bool hasValue = true; // false for a line without '=', written back as it was
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section *findSection(std::string_view name) const;
    Section *findSection(std::string_view name);
    const Entry *findEntry(std::string_view section, std::string_view key) const;
    void load(std::string_view text);

    std::string path_;
    std::vector<Section> sections_;
};

} // namespace lumbrava::platform
