/*
 * Checks the log file that NestLog writes: the form of a line, appending, the move at the size
 * limit, and silence when writing fails. The fixture points LOCALAPPDATA into a temporary folder,
 * and the tests read back the raw bytes of the file that appears below it. Some tests change the
 * environment or the current folder between calls, so the log's place has to follow their state at
 * the time of the call.
 */
#include "diagnostics/uNestLog.h"

#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <regex>
#include <sys/file.h>
#include <unistd.h>

namespace lumbrava::diagnostics {
namespace {

using lumbrava::testing::readBytes;
using lumbrava::testing::ScopedEnv;
using lumbrava::testing::TempDir;
using lumbrava::testing::writeBytes;
namespace fs = std::filesystem;

// The local time now, in the log's own stamp format.
std::string stampNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Splits one reading of the clock, so seconds and milliseconds belong together: 1700000000123
    // becomes 1700000000 and ".123".
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char millis[8];
    // strftime has no field for milliseconds. The padding to three digits, 7 as ".007", keeps
    // every stamp equally long.
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms % 1000));
    return std::string(text) + millis;
}

class NestLogTest : public ::testing::Test {
protected:
    void SetUp() override { env_.set("LOCALAPPDATA", tmp_.file("Local")); }
    std::string logPath() const { return tmp_.file("Local/LumbravaData/diagnostico.log"); }

    TempDir tmp_;
    // Members are destroyed in reverse order, so this goes before the folder that its variable
    // points into.
    ScopedEnv env_;
};

TEST_F(NestLogTest, FirstCallCreatesFolderAndFileWithoutBom) {
    const std::string before = stampNow();
    NestLog("Criando formulário");
    const std::string after = stampNow();
    const std::string text = readBytes(logPath());

    std::smatch m;
    // regex_match has to cover the whole text, so a byte order mark or a second line would fail
    // it.
    ASSERT_TRUE(std::regex_match(
        text, m,
        std::regex(
            R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}) \[D1\] Criando formulário\r\n$)")))
        << text;
    EXPECT_NE(text.find("formul\xC3\xA1rio"), std::string::npos); // UTF-8, no BOM before it
    // The fields have fixed widths and run from year to millisecond, so comparing the strings
    // compares the times, and the stamp must lie between the two taken around the call.
    EXPECT_LE(before, m[1].str());
    EXPECT_LE(m[1].str(), after);
}

TEST_F(NestLogTest, AppendsLinesAndKeepsEmptyMessages) {
    NestLog("Entrada na DLL: /x/libLumbrava.so");
    NestLog("");
    NestLog("Saída normal da DLL");
    const std::string text = readBytes(logPath());
    const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[D1\] ([^\r\n]*)\r\n)");
    std::vector<std::string> messages;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
        messages.push_back((*it)[1]);
    EXPECT_EQ(messages, (std::vector<std::string>{"Entrada na DLL: /x/libLumbrava.so", "",
                                                  "Saída normal da DLL"}));
    // Nothing else in the file: three stamps, tags and line ends, and the messages ("í" is two
    // bytes).
    EXPECT_EQ(text.size(), 3 * 31 + 33 + 20);
}

TEST_F(NestLogTest, NeverThrowsWhenTheFileCannotBeWritten) {
    const struct {
        const char *name;
        // Puts the obstacle in place before the first call: a file where a folder is needed, a
        // folder where the file is needed, or a folder that takes no new entries. Lambdas without
        // captures convert to this plain pointer.
        void (*prepare)(const TempDir &);
    } cases[] = {
        {"folder is a file", [](const TempDir &t) { writeBytes(t.file("Local"), "x"); }},
        {"log path is a folder",
         [](const TempDir &t) {
             fs::create_directories(t.file("Local/LumbravaData/diagnostico.log"));
         }},
        {"read-only folder",
         [](const TempDir &t) {
             fs::create_directories(t.file("Local/LumbravaData"));
             fs::permissions(t.file("Local/LumbravaData"),
                             fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that one obstacle cannot cause the next case's result.
        TempDir tmp;
        ScopedEnv env;
        env.set("LOCALAPPDATA", tmp.file("Local"));
        c.prepare(tmp);
        NestLog("lost line"); // noexcept: a throw would end the test program
        // Root may write into read-only folders; everyone else gets no file.
        if (::geteuid() != 0 || std::string(c.name) != "read-only folder") {
            EXPECT_FALSE(fs::is_regular_file(tmp.file("Local/LumbravaData/diagnostico.log")));
        }
    }
    ScopedEnv env;
    // The proc file system lets nobody create folders, not even root, so this failure does not
    // depend on who runs the test.
    env.set("LOCALAPPDATA", "/proc/self/cannot-create");
    NestLog("folder cannot be made");
}

TEST_F(NestLogTest, DropsTheLineWhileAnotherWriterHoldsTheFile) {
    // Creates the file, as the open below does not ask for it to be created.
    NestLog("first");
    const std::string before = readBytes(logPath());
    const int fd = ::open(logPath().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process, so this separate open shuts out
    // the log's own even though both are in one program.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The lock is released only by the close further down, so a call that waited for it would hang
    // the test here.
    NestLog("while locked");
    EXPECT_EQ(readBytes(logPath()), before);
    ::close(fd);
    NestLog("after");
    EXPECT_NE(readBytes(logPath()).find("[D1] after\r\n"), std::string::npos);
}

TEST(NestLog, WithoutAnyDataFolderUsesTheCurrentFolder) {
    TempDir tmp;
    ScopedEnv env;
    // Each of these could supply a data folder, so all three have to go before the current folder
    // is used.
    for (const char *name : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"})
        env.unset(name);
    const fs::path previous = fs::current_path();
    fs::current_path(tmp.path());
    NestLog("relative");
    // Restored before the check, so the process is not left standing in a folder that is about to
    // be removed. The call above cannot throw, so this line is reached.
    fs::current_path(previous);
    EXPECT_NE(readBytes(tmp.file("LumbravaData/diagnostico.log")).find("[D1] relative\r\n"),
              std::string::npos);
}

// A line that would take the log past its limit first moves the older half of the lines to
// diagnostico.log.1 (replacing it); nothing is lost and both files hold whole lines.
TEST_F(NestLogTest, TheOlderHalfMovesAsideAtTheSizeLimit) {
    const std::string older = tmp_.file("Local/LumbravaData/diagnostico.log.1");
    fs::create_directories(fs::path(logPath()).parent_path());
    std::string lines;
    // Each line is 98 characters plus the line end, 100 bytes. The loop stops when another would
    // not fit, leaving 0 to 99 bytes free.
    for (int i = 0; lines.size() + 100 <= kNestLogMaxBytes; ++i) {
        std::string line = "2026-01-01 00:00:00.000 [D1] line " + std::to_string(i);
        line.resize(98, '.');
        lines += line + "\r\n";
    }
    writeBytes(logPath(), lines);
    // Old content that has to vanish: the moved half must replace it, not follow it.
    writeBytes(older, "a rotation before");
    // The log is within 100 bytes of its limit; this line passes it.
    const std::string message = "the first line after the limit" + std::string(100, '!');
    NestLog(message);
    const std::string log = readBytes(logPath());
    const std::string moved = readBytes(older);
    // The kept half and the new 161-byte line must fit, which leaves 39 bytes for a cut that is
    // not exactly in the middle.
    EXPECT_LT(log.size(), kNestLogMaxBytes / 2 + 200);
    EXPECT_EQ(moved.rfind("2026-01-01 00:00:00.000 [D1] line 0.", 0), 0u);
    EXPECT_TRUE(moved.ends_with("\r\n"));
    // Starting with a full stamp shows that the cut fell between two lines.
    EXPECT_EQ(log.rfind("2026-01-01 00:00:00.000 [D1] line ", 0), 0u);
    EXPECT_TRUE(log.ends_with(" [D1] " + message + "\r\n"));
    // The two halves are the old log, in order.
    EXPECT_EQ(moved + log.substr(0, lines.size() - moved.size()), lines);
    // Below the limit again, lines are appended as before.
    NestLog("next");
    EXPECT_TRUE(readBytes(logPath()).ends_with(" [D1] next\r\n"));
    // The second call must append only; another move would have changed this file.
    EXPECT_EQ(readBytes(older), moved);
}

} // namespace
} // namespace lumbrava::diagnostics
