#include "bindings/platform/SafeFile.h"

#include "bindings/platform/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrava::platform {

namespace {

std::string describe(int error) {
    return std::strerror(error);
}

[[noreturn]] void failWrite(const std::string &path, int error) {
    throw FileError("Cannot create file \"" + path + "\". " + describe(error));
}

// Permissions a newly created file gets under the process's umask.
mode_t newFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    // Closes now and reports the errno of a failed close, or 0.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

} // namespace

std::optional<std::string> readFileBytes(const std::string &path, int *error) {
    auto fail = [&](int e) -> std::optional<std::string> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    FdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (error)
        *error = 0;
    return data;
}

void writeFileAtomically(const std::string &requested, std::string_view contents) {
    if (requested.empty())
        failWrite(requested, ENOENT);
    // A symbolic link stays a link: the file it points to is replaced.
    std::string path = requested;
    struct stat link {};
    if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *resolved = ::realpath(requested.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        failWrite(path, EISDIR);
    // The rename would get round a file the user made read-only: refuse as a plain
    // write would (also for root, who passes access()).
    if (exists && ((target.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0))
        failWrite(path, EACCES);

    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        failWrite(path, errno);
    FdCloser closer(fd);
    auto abandon = [&](int error) {
        closer.close();
        ::unlink(temp.c_str());
        failWrite(path, error);
    };

    if (::fchmod(fd, exists ? (target.st_mode & 07777) : newFileMode()) != 0)
        abandon(errno);
    const char *p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        abandon(errno);
    if (const int error = closer.close(); error != 0) {
        ::unlink(temp.c_str());
        failWrite(path, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        failWrite(path, error);
    }
}

} // namespace lumbrava::platform
