#include "cli/OutputFolder.h"

#include "bindings/platform/Errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lumbrava::cli {

void checkOutputFolder(const std::string &outPath) {
    const std::filesystem::path folder = std::filesystem::path(outPath).parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        throw FileError("cannot write '" + outPath + "': the folder '" + folder.string() +
                        "' does not exist");
    // Permission bits do not tell for root or for read-only mounts: create a probe file the
    // way the writers create their temporary files, and remove it at once.
    std::string probe = ((folder.empty() ? std::filesystem::path(".") : folder) /
                         ".plycado-probe-XXXXXX")
                            .string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int code = errno;
        throw FileError("cannot write '" + outPath + "': no file can be created in the folder '" +
                        (folder.empty() ? std::string(".") : folder.string()) + "' (" +
                        std::strerror(code) + ")");
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

} // namespace lumbrava::cli
