#pragma once
// The check every output file gets before the calculation starts.

#include <string>

namespace lumbrava::cli {

// Throws FileError when the folder of `outPath` is missing or no file can be created in it
// (no permission, a read-only or special file system), so that a run that could not save
// its result stops before it works.
void checkOutputFolder(const std::string &outPath);

} // namespace lumbrava::cli
