#include "cli/OutputFolder.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lumbrava::cli {

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return i18n::Translate("cli_kind_folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return i18n::Translate("cli_kind_device");
    if (S_ISFIFO(mode))
        return i18n::Translate("cli_kind_fifo");
    if (S_ISSOCK(mode))
        return i18n::Translate("cli_kind_socket");
    return i18n::Translate("cli_kind_other");
}

} // namespace

void checkOutputFolder(const std::string &outPath) {
    const std::filesystem::path folder = std::filesystem::path(outPath).parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        throw FileError(
            platform::formatText(i18n::Translate("cli_folder_missing"), outPath, folder.string()));
    // Permission bits do not tell for root or for read-only mounts: create a file the way
    // the writers create theirs. An unnamed one leaves nothing behind even if the run is
    // killed here; where the file system has none, a named probe removed at once.
    const std::string where = folder.empty() ? std::string(".") : folder.string();
    int fd = ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    std::string probe = (std::filesystem::path(where) / ".plycado-probe-XXXXXX").string();
    fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int code = errno;
        throw FileError(platform::formatText(i18n::Translate("cli_folder_unwritable"), outPath,
                                             where, std::strerror(code)));
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

bool namesSameFile(const std::string &outPath, const std::string &inputPath) {
    if (inputPath.empty() || outPath.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::equivalent(outPath, inputPath, ec))
        return true;
    std::error_code ecOut, ecIn;
    const auto a = std::filesystem::weakly_canonical(outPath, ecOut);
    const auto b = std::filesystem::weakly_canonical(inputPath, ecIn);
    return !ecOut && !ecIn && a == b;
}

void checkOutputPath(const std::string &outPath, const std::string &inputPath,
                     InputOverwrite overwrite) {
    struct stat st {};
    // stat follows links: a link is judged by what it points to.
    if (::stat(outPath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw FileError(platform::formatText(i18n::Translate("cli_not_regular"), outPath,
                                                 kindOf(st.st_mode)));
        // Root passes access(): the permission bits count as they do for the writers.
        if ((st.st_mode & S_IWUSR) == 0 || ::access(outPath.c_str(), W_OK) != 0)
            throw FileError(platform::formatText(i18n::Translate("cli_read_only"), outPath));
    }
    if (overwrite == InputOverwrite::Refused && namesSameFile(outPath, inputPath))
        throw FileError(
            platform::formatText(i18n::Translate("cli_input_drawing"), outPath, inputPath));
    checkOutputFolder(outPath);
}

} // namespace lumbrava::cli
