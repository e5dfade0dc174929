#pragma once
// Whole-file reads and writes that never leave a half-written file behind.

#include <optional>
#include <string>
#include <string_view>

namespace lumbrava::platform {

// The bytes of the file at `path`, or nullopt when it is missing or cannot be read (then
// *error, when given, receives the errno value; ENOENT for a missing file).
std::optional<std::string> readFileBytes(const std::string &path, int *error = nullptr);

// Replaces the file at `path` with `contents`: written to an unnamed file in the same folder
// (or, where the file system has none, a temporary "PATH.tmp-XXXXXX"), flushed to disk and
// then named or renamed over the target, so readers see either the old or the new file. A
// run killed part way leaves no file behind, except when killed between naming the
// temporary file and renaming it over an existing target: that "PATH.tmp-XXXXXX" is
// removed by the next write of `path` (a writer locks its temporary file while it lives, so
// the next write removes those no live writer holds). An existing file keeps its
// permissions. Throws FileError (path and reason) when it cannot, also for a target that is
// not a regular file (device, FIFO, socket, folder); the old file is then untouched.
void writeFileAtomically(const std::string &path, std::string_view contents);

} // namespace lumbrava::platform
