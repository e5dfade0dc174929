#include "bindings/platform/SafeFile.h"

#include "bindings/platform/Errors.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Writes all of `contents` to `fd`; the errno of a failure, or 0.
int writeAll(int fd, std::string_view contents) {
    const char *p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string folderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempSuffix = 6; // the XXXXXX of mkstemp

// Whether `name` is `target` + ".tmp-" + six letters or digits: a temporary file of ours.
bool isTempOf(std::string_view name, std::string_view target) {
    if (name.size() != target.size() + kTempMark.size() + kTempSuffix || !name.starts_with(target))
        return false;
    name.remove_prefix(target.size());
    if (!name.starts_with(kTempMark))
        return false;
    name.remove_prefix(kTempMark.size());
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Whether the open file `fd` is still the one named `name` in the folder `dirFd`.
bool stillNamed(int dirFd, const char *name, int fd) {
    struct stat named {}, open {};
    return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Removes the temporary files of `path` that a killed run left behind (killed between
// writing and renaming). A writer holds a lock on its temporary file from its creation to
// its rename, so a temporary file whose lock can be taken belongs to no live run.
void removeOrphans(const std::string &path) {
    const std::string folder = folderOf(path);
    const auto slash = path.rfind('/');
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTempOf(entry->d_name, target))
            continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        FdCloser closer(fd);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(::dirfd(dir), entry->d_name, fd))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Gives the unnamed file `fd` the name `name`; the errno of a failure, or 0.
int linkUnnamed(int fd, const std::string &name) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error != ENOENT)
        return error;
    // Without /proc; needs the right to read any file, which root has.
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Writes `contents` as an unnamed file in the folder of `path` and then gives it that name,
// so that a run killed part way leaves nothing behind. Returns false, having written
// nothing visible, when the file system has no unnamed files or they cannot be linked.
bool writeUnnamed(const std::string &path, bool exists, mode_t mode, std::string_view contents) {
    const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    FdCloser closer(fd);
    // Held until the file has its name: the lock tells a later run that it is not an orphan.
    if (::flock(fd, LOCK_EX) != 0)
        failWrite(path, errno);
    if (::fchmod(fd, mode) != 0)
        failWrite(path, errno);
    if (const int error = writeAll(fd, contents); error != 0)
        failWrite(path, error);
    if (::fsync(fd) != 0)
        failWrite(path, errno);
    // A new file gets its name at once; an existing one is replaced by a rename, from a
    // name that lives only for that moment.
    int error = exists ? EEXIST : linkUnnamed(fd, path);
    if (error == 0)
        return true;
    if (error != EEXIST)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = path + std::string(kTempMark) + "XXXXXX";
        // mktemp only picks the name; linkat refuses it if another file took it meanwhile.
        const int named = ::mkstemp(temp.data());
        if (named < 0)
            failWrite(path, errno);
        ::close(named);
        ::unlink(temp.c_str());
        error = linkUnnamed(fd, temp);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return false;
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            error = errno;
            ::unlink(temp.c_str());
            failWrite(path, error);
        }
        return true;
    }
    failWrite(path, EEXIST);
}

// The same with a named temporary file beside the target, renamed over it.
void writeNamed(const std::string &path, mode_t mode, std::string_view contents) {
    std::string temp;
    int fd = -1;
    // A run removing orphans may take the new file before it is locked: then try another.
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = path + std::string(kTempMark) + "XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            failWrite(path, errno);
        const bool locked = ::flock(fd, LOCK_EX) == 0;
        if (!locked || !stillNamed(AT_FDCWD, temp.c_str(), fd)) {
            const int error = errno;
            if (!locked)
                ::unlink(temp.c_str());
            ::close(fd);
            fd = -1;
            if (attempt == 99)
                failWrite(path, error != 0 ? error : EEXIST);
        }
    }
    FdCloser closer(fd);
    auto abandon = [&](int error) {
        closer.close();
        ::unlink(temp.c_str());
        failWrite(path, error);
    };
    if (::fchmod(fd, mode) != 0)
        abandon(errno);
    if (const int error = writeAll(fd, contents); error != 0)
        abandon(error);
    if (::fsync(fd) != 0)
        abandon(errno);
    // A second descriptor keeps the lock past the checked close, until the rename is done.
    FdCloser lock(::dup(fd));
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
    // A rename would replace a device, FIFO or socket with a regular file.
    if (exists && !S_ISREG(target.st_mode))
        throw FileError("Cannot create file \"" + path + "\". It is not a regular file");
    // The rename would get round a file the user made read-only: refuse as a plain
    // write would (also for root, who passes access()).
    if (exists && ((target.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0))
        failWrite(path, EACCES);

    removeOrphans(path);
    const mode_t mode = exists ? (target.st_mode & 07777) : newFileMode();
    if (!writeUnnamed(path, exists, mode, contents))
        writeNamed(path, mode, contents);
}

FileRollback::Refusal FileRollback::remember(const std::string &path) {
    std::error_code canonical;
    std::string key = std::filesystem::weakly_canonical(path, canonical).string();
    if (canonical)
        key = path;
    const auto same = [&](const File &f) { return f.key == key; };
    if (std::any_of(files_.begin(), files_.end(), same))
        return Refusal::SameFile;
    int error = 0;
    std::optional<std::string> before = readFileBytes(path, &error);
    std::error_code ec;
    if (!before && error != ENOENT && std::filesystem::is_regular_file(path, ec))
        return Refusal::Unreadable;
    files_.push_back({path, std::move(key), std::move(before)});
    return Refusal::None;
}

FileRollback::RolledBack FileRollback::rollBack() {
    RolledBack result;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        const std::optional<std::string> now = readFileBytes(it->path);
        if (!now || now == it->before)
            continue;
        bool undone = false;
        try {
            if (it->before) {
                writeFileAtomically(it->path, *it->before);
                undone = true;
            } else {
                std::error_code error;
                undone = std::filesystem::remove(it->path, error) && !error;
            }
        } catch (...) {
            // Putting back one file must not stop the others.
        }
        (undone ? result.undone : result.kept).push_back(it->path);
    }
    files_.clear();
    std::reverse(result.undone.begin(), result.undone.end());
    std::reverse(result.kept.begin(), result.kept.end());
    return result;
}

} // namespace lumbrava::platform
