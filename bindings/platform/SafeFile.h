#pragma once
// Whole-file reads and writes that never leave a half-written file behind.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The files one job writes, each remembered before it is written. Until commit(), a failure
// part way through (a later file that cannot be written) rolls every one back: a file written
// over gets its old bytes again (through writeFileAtomically), a file created is removed, so
// that a failed job leaves no output behind. The destructor rolls back what was not committed.
class FileRollback {
public:
    FileRollback() = default;
    FileRollback(const FileRollback &) = delete;
    FileRollback &operator=(const FileRollback &) = delete;
    ~FileRollback() { rollBack(); }

    // Why remember() did not take a path; nothing is remembered then.
    enum class Refusal {
        None,
        SameFile,   // a path remembered before names the same file (another spelling counts)
        Unreadable, // an existing regular file that cannot be read, so could not be put back
    };
    // Remembers what `path` holds now.
    Refusal remember(const std::string &path);

    // What rollBack found written: the files put back as they were (or removed), and those
    // that stay as the job wrote them because putting them back failed (a full disk), each in
    // the order they were remembered.
    struct RolledBack {
        std::vector<std::string> undone;
        std::vector<std::string> kept;
    };
    // Puts back every file written since it was remembered, and forgets them all. A file no
    // longer there, or holding what it held, is left alone.
    RolledBack rollBack();

    // Every file was written: keep them, and forget them.
    void commit() { files_.clear(); }

private:
    struct File {
        std::string path;
        std::string key; // the path made absolute, to tell two spellings of one file
        std::optional<std::string> before; // nullopt: the file did not exist
    };
    std::vector<File> files_;
};

} // namespace lumbrava::platform
