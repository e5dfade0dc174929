// Outputs of plycado nest never harm what they do not own: special files, the input drawing
// and read-only files are refused before the calculation; the figures never cost the files.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;

const std::string kGaskets = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/gaskets.svg";

class PlycadoOutputSafety : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-safety");
        fs::copy_file(kGaskets, home_ / "in.svg");
        input_ = slurp(home_ / "in.svg");
    }
    void TearDown() override { fs::remove_all(home_); }

    // Runs in the test's folder, on in.svg there.
    CliResult nest(const std::string &tail, const std::string &redirect = "") {
        const std::string cmd = "cd '" + home_.string() + "' && DISPLAY= WAYLAND_DISPLAY= LC_ALL=C " +
                                "LOCALAPPDATA=. APPDATA=. '" + PLYCADO_EXE + "' nest in.svg " +
                                tail + " 2>err.txt " + (redirect.empty() ? ">out.txt" : redirect);
        const int status = std::system(cmd.c_str());
        CliResult r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(home_ / "out.txt");
        r.err = slurp(home_ / "err.txt");
        fs::remove(home_ / "out.txt");
        fs::remove(home_ / "err.txt");
        return r;
    }

    fs::path home_;
    std::string input_;
};

struct RefusedPath {
    const char *name;
    const char *option;
    const char *path;
    const char *reason;
};

// Each path is refused with one line before the calculation (no figures), and the input and
// the old files stay as they were.
TEST_F(PlycadoOutputSafety, PathsThatAreNotOursAreRefusedBeforeTheCalculation) {
    ASSERT_EQ(::mkfifo((home_ / "fifo.pdf").c_str(), 0600), 0);
    fs::create_directory(home_ / "folder.pdf");
    fs::create_symlink("in.svg", home_ / "link.svg");
    {
        std::ofstream(home_ / "ro.pdf") << "old report";
    }
    fs::permissions(home_ / "ro.pdf", fs::perms::owner_read);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (home_ / "sock.svg").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    const RefusedPath cases[] = {
        {"device", "--pdf", "/dev/null", "é um dispositivo, não um arquivo comum"},
        {"device apply", "--apply", "/dev/full", "é um dispositivo, não um arquivo comum"},
        {"device zero", "--pdf", "/dev/zero", "é um dispositivo, não um arquivo comum"},
        {"fifo", "--pdf", "fifo.pdf", "é um FIFO, não um arquivo comum"},
        {"socket", "--svg", "sock.svg", "é um socket, não um arquivo comum"},
        {"folder", "--pdf", "folder.pdf", "é uma pasta, não um arquivo comum"},
        {"input", "--pdf", "in.svg", "é o desenho de entrada"},
        {"input spelt otherwise", "--svg", "./in.svg", "é o desenho de entrada"},
        {"input, extension forced", "--svg", "in", "é o desenho de entrada"},
        {"input as a sheet file", "--sheets-svg", "in", "é o desenho de entrada"},
        {"socket for a sheet file", "--sheets-svg", "sock.svg",
         "é um socket, não um arquivo comum"},
        {"input through a link", "--pdf", "link.svg", "é o desenho de entrada"},
        {"read-only", "--pdf", "ro.pdf", "o arquivo é somente leitura"},
    };
    for (const RefusedPath &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = nest(std::string(c.option) + " '" + c.path + "'");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        const auto err = lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_NE(err[0].find(c.reason), std::string::npos) << err[0];
        EXPECT_EQ(slurp(home_ / "in.svg"), input_);
    }
    ::close(sock);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_fifo(home_ / "fifo.pdf"));
    EXPECT_TRUE(fs::is_symlink(home_ / "link.svg"));
    EXPECT_EQ(slurp(home_ / "ro.pdf"), "old report");
    EXPECT_FALSE(fs::exists(home_ / "in.pdf"));
}

// --apply may write over the input drawing; the other outputs of that run go elsewhere.
TEST_F(PlycadoOutputSafety, ApplyAloneMayWriteOverTheInput) {
    const CliResult r = nest("--apply in.svg --pdf r.pdf");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(home_ / "in.svg"), input_);
    EXPECT_TRUE(fs::exists(home_ / "r.pdf"));
}

// A drawing named like one sheet of a several-sheet export is refused whatever the count.
TEST_F(PlycadoOutputSafety, AnInputNamedLikeASheetFileIsRefused) {
    fs::rename(home_ / "in.svg", home_ / "s_Chapa02.svg");
    const std::string cmd = "cd '" + home_.string() + "' && LC_ALL=C LOCALAPPDATA=. '" +
                            PLYCADO_EXE + "' nest s_Chapa02.svg --svg s >out.txt 2>err.txt";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_NE(slurp(home_ / "err.txt").find("é o desenho de entrada 's_Chapa02.svg'"),
              std::string::npos)
        << slurp(home_ / "err.txt");
    EXPECT_EQ(slurp(home_ / "s_Chapa02.svg"), input_);
}

// Sheet files of an earlier, longer export are named on stderr and left alone.
TEST_F(PlycadoOutputSafety, OlderSheetFilesThatRemainAreNamed) {
    for (const char *name : {"s_Chapa02.svg", "s_Chapa03.svg", "s_Chapa3.svg", "s_Chapa02.dxf"})
        std::ofstream(home_ / name) << "old sheet";
    const CliResult r = nest("--svg s.svg");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(fs::exists(home_ / "s.svg")); // gaskets fit on one sheet
    EXPECT_EQ(r.err, "plycado nest: 2 arquivos de chapa de uma exportação anterior continuam na "
                     "pasta (gravados agora: 1): s_Chapa02.svg s_Chapa03.svg\n");
    EXPECT_EQ(slurp(home_ / "s_Chapa03.svg"), "old sheet");
    EXPECT_EQ(nest("--dxf s.svg").err, "plycado nest: 1 arquivo de chapa de uma exportação "
                                       "anterior continua na pasta (gravados agora: 1): "
                                       "s_Chapa02.dxf\n");
}

// A reader that stops at once costs no file; a full standard output is an error.
TEST_F(PlycadoOutputSafety, StandardOutputNeverCostsTheFiles) {
    CliResult r = nest("--svg s.svg --pdf r.pdf", "| true");
    EXPECT_TRUE(fs::exists(home_ / "s.svg"));
    EXPECT_TRUE(fs::exists(home_ / "r.pdf"));

    r = nest("--svg t.svg", ">/dev/full");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "plycado: cannot write to standard output: No space left on device\n");
    EXPECT_TRUE(fs::exists(home_ / "t.svg"));
}

} // namespace
