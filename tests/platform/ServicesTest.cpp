/*
 * Exercises the platform services against the real system: folders taken from the environment,
 * path joining, GUIDs, the tick counter, INI files and atomic file writes. Tests that need files
 * work in a temporary folder and mostly compare raw bytes on disk, so a writer is not judged by
 * its matching reader alone. The atomic writer gets the hardest cases: links, read-only and
 * special targets, a process killed in the middle of a write, and temporary files left behind by
 * one.
 */
#include "bindings/platform/Services.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"

#include "platform/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <set>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <thread>

namespace lumbrava::platform {
namespace {

using lumbrava::testing::readBytes;
using lumbrava::testing::ScopedEnv;
using lumbrava::testing::TempDir;
using lumbrava::testing::writeBytes;
namespace fs = std::filesystem;

struct FolderCase {
    const char *name;
    bool local; // localAppDataFolder, else appDataFolder
    // A null pointer unsets the variable and "" sets it to empty; the lookup must treat both as
    // absent.
    const char *windowsVar, *xdgVar, *home;
    const char *expected;
};

// The Windows variable comes first, then the XDG one if it is an absolute path, then HOME with the
// usual subfolder. A trailing slash on HOME must not be doubled, and with nothing set the result
// is empty.
const FolderCase kFolderCases[] = {
    {"local: LOCALAPPDATA wins", true, "/w/local", "/x/data", "/home/u", "/w/local"},
    {"local: XDG_DATA_HOME next", true, nullptr, "/x/data", "/home/u", "/x/data"},
    {"local: relative XDG ignored", true, nullptr, "rel/data", "/home/u", "/home/u/.local/share"},
    {"local: HOME last", true, "", nullptr, "/home/u/", "/home/u/.local/share"},
    {"local: nothing", true, nullptr, nullptr, nullptr, ""},
    {"roaming: APPDATA wins", false, "/w/roam", "/x/config", "/home/u", "/w/roam"},
    {"roaming: XDG_CONFIG_HOME next", false, nullptr, "/x/config", "/home/u", "/x/config"},
    {"roaming: HOME last", false, nullptr, "", "/home/u", "/home/u/.config"},
    {"roaming: nothing", false, nullptr, nullptr, nullptr, ""},
};

TEST(Services, AppDataFoldersFallBackToXdgAndHome) {
    for (const auto &c : kFolderCases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        // Every case sets or unsets all three variables its lookup uses, so values from the
        // tester's own environment cannot decide the result.
        auto put = [&](const char *name, const char *value) {
            if (value)
                env.set(name, value);
            else
                env.unset(name);
        };
        put(c.local ? "LOCALAPPDATA" : "APPDATA", c.windowsVar);
        put(c.local ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME", c.xdgVar);
        put("HOME", c.home);
        EXPECT_EQ(c.local ? localAppDataFolder() : appDataFolder(), c.expected);
    }
}

TEST(Services, EnvironmentVariableAndJoinPath) {
    ScopedEnv env;
    env.set("LUMBRAVA_TEST_VAR", "valor é");
    env.unset("LUMBRAVA_TEST_UNSET");
    EXPECT_EQ(environmentVariable("LUMBRAVA_TEST_VAR"), "valor é");
    EXPECT_EQ(environmentVariable("LUMBRAVA_TEST_UNSET"), "");

    EXPECT_EQ(joinPath("", "LumbravaData"), "LumbravaData");
    EXPECT_EQ(joinPath("/a", ""), "/a");
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    // One slash remains at the seam, however many of the two parts bring one.
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
}

TEST(Services, GuidTextShapeAndUniqueness) {
    // A known identifier checks the order and zero padding of the fields, which random ones could
    // not show.
    EXPECT_EQ(guidToString(IDispatch::iid), "{00020400-0000-0000-C000-000000000046}");
    // The 4 that opens the third group marks a random GUID, and the 8, 9, A or B that opens the
    // fourth is its variant.
    const std::regex shape(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = guidToString(createGuid());
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Services, ModuleFileNameIsThisTestBinary) {
    const std::string path = moduleFileName();
    EXPECT_EQ(fs::path(path).filename(), "test_platform");
    // /proc/self/exe is a link to the running program, so both sides are resolved before they are
    // compared.
    EXPECT_EQ(fs::canonical(path), fs::canonical("/proc/self/exe"));
}

TEST(Services, TickCountAdvancesInMilliseconds) {
    const std::uint32_t a = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = tickCount() - a; // wraps correctly in unsigned arithmetic
    EXPECT_GE(elapsed, 30u);
    // The upper bound is wide so that a heavily loaded machine does not fail the test.
    EXPECT_LT(elapsed, 60'000u);
}

TEST(Services, FileExistsAndForceDirectories) {
    TempDir tmp;
    const std::string file = tmp.file("f.txt");
    writeBytes(file, "x");
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(fileExists(tmp.path().string())); // a folder is no file
    EXPECT_FALSE(fileExists(tmp.file("missing")));
    EXPECT_FALSE(fileExists(""));

    const std::string deep = tmp.file("a/b/c");
    // None of the three levels exists yet, so one call has to create them all.
    forceDirectories(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_NO_THROW(forceDirectories(deep + "/")); // existing is fine

    // A regular file stands where a parent folder is needed. The next call has the file as the
    // last part of the path, which must fail as well although something by that name exists.
    EXPECT_THROW(forceDirectories(file + "/sub"), FileError);
    try {
        forceDirectories(file);
        FAIL() << "a file in the way must throw";
    } catch (const FileError &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(file));
    }
    EXPECT_THROW(forceDirectories(""), FileError);
}

TEST(ProfileString, CreatesFileAndReadsBackWithoutRegardToCase) {
    TempDir tmp;
    const std::string path = tmp.file("settings.ini");
    // The file does not exist yet: reading gives the default and raises no error.
    EXPECT_EQ(readProfileString("General", "Language", "pt", path), "pt");
    writeProfileString("General", "Language", "es", path);
    // A file created from nothing gets CRLF line ends.
    EXPECT_EQ(readBytes(path), "[General]\r\nLanguage=es\r\n");
    EXPECT_EQ(readProfileString("GENERAL", "language", "pt", path), "es");
    EXPECT_EQ(readProfileString("General", "Other", "d", path), "d");
    EXPECT_EQ(readProfileString("Other", "Language", "d", path), "d");

    writeProfileString("general", "LANGUAGE", "en", path); // replaces, no second key
    // The section header keeps its old spelling, while the key line is rewritten with the spelling
    // of the latest call.
    EXPECT_EQ(readBytes(path), "[General]\r\nLANGUAGE=en\r\n");
}

TEST(ProfileString, KeepsEveryOtherLine) {
    TempDir tmp;
    const std::string path = tmp.file("language.ini");
    // This file uses bare LF on purpose: lines added to it later must follow suit and not bring in
    // CRLF.
    writeBytes(
        path, "; a comment\n[First]\nA = 1\n\n[General]\nLanguage = en\nKeep=yes\n\n[Last]\nZ=9\n");
    EXPECT_EQ(readProfileString("general", "language", "pt", path), "en");

    // Values typed by hand in quotes read without them.
    const std::string quoted = tmp.file("quoted.ini");
    // Only a matching pair of quotes is removed. C lacks its closing quote and E mixes two kinds,
    // so both keep theirs, and D reads as empty and not as the default.
    writeBytes(quoted, "[General]\nA=\"en\"\nB = 'es' \nC=\"ru\nD=\"\"\nE=\"x'\n");
    const std::pair<const char *, const char *> values[] = {
        {"A", "en"}, {"B", "es"}, {"C", "\"ru"}, {"D", ""}, {"E", "\"x'"}};
    for (const auto &[key, value] : values)
        EXPECT_EQ(readProfileString("General", key, "pt", quoted), value) << key;

    writeProfileString("General", "Language", "ru", path);
    writeProfileString("General", "New", "x", path);
    writeProfileString("First", "B", "2", path);
    writeProfileString("Added", "K", "v", path);
    // New keys go below the last filled line of their section, so the blank line before the next
    // header survives; a new section goes to the end after a blank line. The untouched "A = 1"
    // keeps its spaces, but the replaced Language line loses them.
    EXPECT_EQ(readBytes(path),
              "; a comment\n[First]\nA = 1\nB=2\n\n[General]\nLanguage=ru\nKeep=yes\n"
              "New=x\n\n[Last]\nZ=9\n\n[Added]\nK=v\n");
}

TEST(ProfileString, WriteErrors) {
    TempDir tmp;
    // Missing parent folders are not created on the way.
    EXPECT_THROW(writeProfileString("General", "Language", "es", tmp.file("no/such/dir.ini")),
                 FileError);
    EXPECT_THROW(writeProfileString("General", "Language", "es", tmp.path().string()), FileError);
    // A line break inside a value would become a line of its own in the file. It is refused before
    // anything is created, as the next check shows.
    EXPECT_THROW(writeProfileString("General", "Language", "a\r\nb", tmp.file("x.ini")),
                 ArgumentError);
    EXPECT_FALSE(fs::exists(tmp.file("x.ini")));
    // A folder holding the path never reads as a file.
    EXPECT_EQ(readProfileString("General", "Language", "pt", tmp.path().string()), "pt");
}

TEST(SafeFile, ReplacesWholeFileKeepingPermissions) {
    TempDir tmp;
    const std::string path = tmp.file("m.ini");
    writeBytes(path, "old contents");
    // A mode other than the common 0600 and 0644 shows that the old file's permissions were
    // carried over to the new contents.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    writeFileAtomically(path, "new");
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    // A link to the file stays a link; the file behind it changes.
    fs::create_symlink(path, tmp.file("link.ini"));
    // Renaming a temporary file onto the link itself would replace the link, so the write has to
    // follow it to the real file.
    writeFileAtomically(tmp.file("link.ini"), "through link");
    EXPECT_TRUE(fs::is_symlink(tmp.file("link.ini")));
    EXPECT_EQ(readBytes(path), "through link");
}

TEST(SafeFile, FailureNamesPathAndLeavesNothing) {
    TempDir tmp;
    const std::string missing = tmp.file("gone/m.ini");
    try {
        writeFileAtomically(missing, "x");
        FAIL() << "expected FileError";
    } catch (const FileError &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(missing));
        EXPECT_THAT(e.what(), ::testing::HasSubstr(std::strerror(ENOENT)));
    }
    fs::create_directory(tmp.file("dir"));
    EXPECT_THROW(writeFileAtomically(tmp.file("dir"), "x"), FileError);
    EXPECT_TRUE(fs::is_directory(tmp.file("dir")));
    // The folder itself is the single entry: neither failed write left a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    // A read-only file is not replaced behind the user's back.
    const std::string readOnly = tmp.file("ro.ini");
    writeBytes(readOnly, "keep");
    // Renaming over a file needs write permission on the folder, not on the file, so the writer
    // has to check for this case itself.
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_THROW(writeFileAtomically(readOnly, "x"), FileError);
    EXPECT_EQ(readBytes(readOnly), "keep");

    int error = 0;
    // Failure shows as an empty optional, with the errno value in the second argument.
    EXPECT_EQ(readFileBytes(tmp.file("nope"), &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
}

TEST(SafeFile, NeverReplacesWhatIsNotARegularFile) {
    TempDir tmp;
    const std::string fifo = tmp.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(writeFileAtomically(fifo, "x"), FileError);
    // stat reads the type without opening the pipe; opening a FIFO for reading would block until a
    // writer appears.
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Tried only where the user may write to the device, so a refusal cannot be put down to
    // missing permission.
    if (::access("/dev/null", W_OK) == 0) {
        EXPECT_THROW(writeFileAtomically("/dev/null", "x"), FileError);
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// A signal or a kill while a file is being written leaves no temporary file: the target is
// either missing or whole. A child writes 64 MB; the parent strikes once it has begun.
TEST(SafeFile, KilledDuringAWriteLeavesNoTemporaryFile) {
    // SIGKILL cannot be caught, so clean-up in a signal handler is not enough to pass all four.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        for (const bool replacing : {false, true}) {
            TempDir tmp;
            const std::string target = tmp.file("sheet.pdf");
            if (replacing)
                writeBytes(target, "old");
            // Built before the fork, so the child can start writing as soon as it has reported.
            const std::string contents(64u << 20, 'x');
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                (void)!::write(ready[1], "w", 1);
                // The child leaves through _exit straight after this. That skips destructors, so
                // its copy of the TempDir does not touch the folder the parent is about to
                // inspect.
                writeFileAtomically(target, contents);
                ::_exit(0);
            }
            ::close(ready[1]);
            char c = 0;
            // Blocks until the child's byte arrives, so the short sleep is counted from the start
            // of the write and not from the fork.
            ASSERT_EQ(::read(ready[0], &c, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(child, signal);
            int status = 0;
            ::waitpid(child, &status, 0);
            ::close(ready[0]);
            // The child must die of the signal itself. One that finished its write first would
            // exit with 0 and fail here.
            EXPECT_TRUE(WIFSIGNALED(status)) << signal;
            for (const auto &entry : fs::directory_iterator(tmp.path()))
                EXPECT_EQ(entry.path().filename(), "sheet.pdf") << signal << ' ' << replacing;
            if (fs::exists(target)) {
                const auto size = fs::file_size(target);
                // Three bytes is the length of "old": the earlier contents may survive whole, but
                // any size in between means a torn file.
                EXPECT_TRUE(size == contents.size() || (replacing && size == 3))
                    << signal << ' ' << size;
            }
        }
    }
}

TEST(SafeFile, RemovesTemporaryFilesLeftByAKilledRun) {
    TempDir tmp;
    const std::string target = tmp.file("r.pdf");
    // Shifts both timestamps by the given number of seconds from now. The caller passes the
    // negated age, so 3600 lands an hour ago and -1 a second ahead.
    const auto age = [](const std::string &path, int seconds) {
        const timespec times[2] = {{std::time(nullptr) + seconds, 0},
                                   {std::time(nullptr) + seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // name, its age in seconds (negative: written since), whether it stays
    const struct {
        const char *name;
        int age;
        // False when the name is the target's plus ".tmp-" and six characters and nobody holds a
        // lock on the file. Five characters ("short") or seven ("9ty1Fbb") save a file; its age
        // does not.
        bool keep;
    } files[] = {
        {"r.pdf.tmp-9ty1Fb", 3600, false}, // an earlier run's orphan: removed
        {"r.pdf.tmp-Now001", -1, false},   // an orphan of a moment ago, as new as this run
        {"r.pdf.tmp-Live01", 3600, true},  // being written by a run that is still going
        {"r.pdf.tmp-short", 3600, true},   // not of our naming pattern
        {"x.pdf.tmp-9ty1Fb", 3600, true},  // another file's
        {"r.pdf.tmp-9ty1Fbb", 3600, true},
    };
    for (const auto &f : files) {
        writeBytes(tmp.file(f.name), "partial");
        // Has to follow the write, which would set the modification time to now again.
        age(tmp.file(f.name), -f.age);
    }
    // A live writer holds the lock on its temporary file.
    const int live = ::open(tmp.file("r.pdf.tmp-Live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // An flock lock belongs to this one opening of the file, so it also blocks a second opening
    // within the same process. That lets the test stand in for another running writer, as long as
    // the descriptor stays open until the checks are done.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    writeFileAtomically(target, "report");
    EXPECT_EQ(readBytes(target), "report");
    for (const auto &f : files)
        EXPECT_EQ(fs::exists(tmp.file(f.name)), f.keep) << f.name;
    ::close(live);
}

} // namespace
} // namespace lumbrava::platform
