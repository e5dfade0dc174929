#pragma once
// Operating-system services: environment, folders, clock, identifiers, the path of this
// library and the one-key profile-string file access.

#include "bindings/platform/Com.h"

#include <cstdint>
#include <string>

namespace lumbrava::platform {

// The variable's value, or "" when it is unset.
std::string environmentVariable(const std::string &name);

// The user's local application-data folder: LOCALAPPDATA, else $XDG_DATA_HOME, else
// ~/.local/share. "" when none of them can be found.
std::string localAppDataFolder();

// The user's roaming application-data folder: APPDATA, else $XDG_CONFIG_HOME, else
// ~/.config. "" when none of them can be found.
std::string appDataFolder();

// Joins two path parts with one separator ("" + b gives b).
std::string joinPath(const std::string &a, const std::string &b);

// Milliseconds from an arbitrary start, wrapping at 2^32.
std::uint32_t tickCount();

// A new random identifier.
Guid createGuid();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
std::string guidToString(const Guid &guid);

// Full path of the binary (library or program) that holds this code.
std::string moduleFileName();

bool fileExists(const std::string &path);

// Creates the folder and any missing parents; throws FileError when it cannot.
void forceDirectories(const std::string &path);

// The value of `key` in `[section]` of the INI file at `path` (names matched without
// regard to case; blanks around the value and one pair of enclosing quotes dropped), or
// `defaultValue` when the file, section or key is missing or unreadable.
std::string readProfileString(const std::string &section, const std::string &key,
                              const std::string &defaultValue, const std::string &path);

// Sets `key` in `[section]` of the INI file at `path`, creating file, section or key as
// needed and keeping every other line. Throws FileError when the file cannot be written.
void writeProfileString(const std::string &section, const std::string &key,
                        const std::string &value, const std::string &path);

} // namespace lumbrava::platform
