#include "diagnostics/uNestLog.h"

#include "bindings/platform/Services.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumbrava::host {

namespace {

constexpr const char *kFolderName = "LumbravaData";
constexpr const char *kFileName = "diagnostico.log";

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

} // namespace

void NestLog(const std::string &message) noexcept {
    try {
        const std::string folder = platform::joinPath(platform::localAppDataFolder(), kFolderName);
        platform::forceDirectories(folder);
        const std::string line = timeStamp() + " [D1] " + message + "\r\n";
        const std::string path = platform::joinPath(folder, kFileName);
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0)
            return;
        // Another writer holding the file makes us drop the line rather than wait.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            writeAll(fd, line);
        ::close(fd); // also releases the lock
    } catch (...) {
        // The log must never make its caller fail.
    }
}

} // namespace lumbrava::host
