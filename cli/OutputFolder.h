#pragma once
// The checks every output file gets before the calculation starts.

#include <string>

namespace lumbrava::cli {

// Throws FileError when the folder of `outPath` is missing or no file can be created in it
// (no permission, a read-only or special file system), so that a run that could not save
// its result stops before it works.
void checkOutputFolder(const std::string &outPath);

// Whether an output may write over the drawing the run reads.
enum class InputOverwrite { Refused, Allowed };

// The one check of an output path of a run on the drawing `inputPath`. Throws FileError
// when `outPath` exists and is not a regular file once links are followed (a device, FIFO,
// socket or folder), is a file that cannot be written, names the input drawing (through any
// spelling or link) while `overwrite` refuses that, or fails checkOutputFolder. Nothing is
// read from or written to `outPath`.
void checkOutputPath(const std::string &outPath, const std::string &inputPath,
                     InputOverwrite overwrite = InputOverwrite::Refused);

// Whether `outPath` names the file `inputPath`: the same file, or the same absolute path
// once links are followed.
bool namesSameFile(const std::string &outPath, const std::string &inputPath);

} // namespace lumbrava::cli
