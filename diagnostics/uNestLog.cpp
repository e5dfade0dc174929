#include "diagnostics/uNestLog.h"

#include "bindings/platform/SafeFile.h"
#include "bindings/platform/Services.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrava::diagnostics {

namespace {

constexpr const char *kFolderName = "LumbravaData";
constexpr const char *kFileName = "diagnostico.log";
constexpr const char *kOlderFileName = "diagnostico.log.1";

std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms.count() % 1000));
    return buffer;
}

void writeAll(int fd, const std::string &bytes) {
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// With the lock held on `fd` (the log, `size` bytes): the lines of the older half
// go to the older file, replacing it, and the log keeps the newer half. The older file is
// complete before the log is cut, so a failure part way loses no line.
void moveOlderHalf(int fd, const std::string &olderPath, off_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                  static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        got += static_cast<std::size_t>(n);
    }
    // Cut after the line end nearest past the middle; a log of one huge line goes whole.
    const std::size_t end = bytes.find('\n', bytes.size() / 2);
    const std::size_t cut = end == std::string::npos ? bytes.size() : end + 1;
    platform::writeFileAtomically(olderPath, std::string_view(bytes).substr(0, cut));
    const std::string_view newer = std::string_view(bytes).substr(cut);
    // pwrite on an appending descriptor would append: write at the start without it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)
        return;
    struct Restore {
        int fd, flags;
        ~Restore() { ::fcntl(fd, F_SETFL, flags); }
    } restore{fd, flags};
    std::size_t put = 0;
    while (put < newer.size()) {
        const ssize_t n = ::pwrite(fd, newer.data() + put, newer.size() - put,
                                   static_cast<off_t>(put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        put += static_cast<std::size_t>(n);
    }
    // A failed cut leaves both halves in the log: duplicated, not lost.
    (void)::ftruncate(fd, static_cast<off_t>(newer.size()));
}

} // namespace

void NestLog(const std::string &message) noexcept {
    try {
        const std::string folder = platform::joinPath(platform::localAppDataFolder(), kFolderName);
        platform::forceDirectories(folder);
        const std::string line = timeStamp() + " [D1] " + message + "\r\n";
        const std::string path = platform::joinPath(folder, kFileName);
        constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
        // Reading is needed only to move the older half aside; a log that can only be
        // written still gets its lines.
        int fd = ::open(path.c_str(), O_RDWR | kFlags, 0666);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.c_str(), O_WRONLY | kFlags, 0666);
        if (fd < 0)
            return;
        // Another writer holding the file makes us drop the line rather than wait.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) + line.size() >
                                             kNestLogMaxBytes) {
                try {
                    moveOlderHalf(fd, platform::joinPath(folder, kOlderFileName), st.st_size);
                } catch (...) {
                    // The older half stays in the log; the line is still written.
                }
            }
            writeAll(fd, line);
        }
        ::close(fd); // also releases the lock
    } catch (...) {
        // The log must never make its caller fail.
    }
}

} // namespace lumbrava::diagnostics
