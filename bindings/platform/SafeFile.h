#pragma once
// Whole-file reads and writes that never leave a half-written file behind.

#include <optional>
#include <string>
#include <string_view>

namespace lumbrava::platform {

// The bytes of the file at `path`, or nullopt when it is missing or cannot be read (then
// *error, when given, receives the errno value; ENOENT for a missing file).
std::optional<std::string> readFileBytes(const std::string &path, int *error = nullptr);

// Replaces the file at `path` with `contents`: written to a temporary file in the same
// folder, flushed to disk and renamed over the target, so readers see either the old or
// the new file. An existing file keeps its permissions. Throws FileError (path and
// reason) when it cannot; the old file is then untouched.
void writeFileAtomically(const std::string &path, std::string_view contents);

} // namespace lumbrava::platform
