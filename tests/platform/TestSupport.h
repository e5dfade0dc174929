/*
 * Each class records or creates its state when used and undoes it in its destructor, so a test
 * that stops early at a fatal assertion still cleans up. The two free functions move raw bytes to
 * and from disk in binary mode, which keeps line endings exactly as written.
 */
#pragma once
// Helpers shared by the platform and host tests: environment changes undone at scope
// end, and a temporary folder removed at scope end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace lumbrava::testing {

class ScopedEnv {
public:
    // Not copyable, because a second object would restore the same variables again at a different
    // time.
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv() {
        for (const auto &[name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string &name, const std::string &value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    // Must run before the variable is changed, and keeps only the first value seen. If HOME is /a
    // and a test sets /b and then /c, the destructor still brings back /a.
    void remember(const std::string &name) {
        if (saved_.count(name))
            return;
        const char *v = std::getenv(name.c_str());
        // The text is copied because a later setenv may invalidate the pointer. An empty optional
        // marks a variable that did not exist, which is restored by removing it and not by setting
        // it to "".
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumbrava-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir() {
        // The filesystem calls report through this code instead of throwing, since a destructor
        // must not let an exception out.
        std::error_code ec;
        // Read-only folders made by a test must be writable again to be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A missing file reads as an empty string, just like an empty one, so check existence separately
// where that matters.
inline std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace lumbrava::testing
