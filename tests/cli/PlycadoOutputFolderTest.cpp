#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
namespace fs = std::filesystem;

const std::string kGaskets = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/gaskets.svg";

class PlycadoOutputFolder : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-folder");
        fs::create_directories(home_ / "out");
    }
    void TearDown() override {
        fs::permissions(home_ / "out", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(home_);
    }

    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), {"nest", kGaskets});
        return lumbrava::testing::runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() +
                                                       "' APPDATA='" + home_.string() + "'");
    }
    void expectRefusedBeforeTheCalculation(const std::vector<std::string> &args) {
        const CliResult r = nest(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, ""); // no sheet was calculated
        const auto err = lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_NE(err[0].find("nenhum arquivo pode ser criado na pasta"), std::string::npos)
            << err[0];
    }

    fs::path home_;
};

// A folder that exists but takes no new file ends the run before the calculation, as a
// missing folder does, for every kind of output.
TEST_F(PlycadoOutputFolder, AFolderThatTakesNoFileIsRefusedFirst) {
    for (const char *option :
         {"--svg", "--dxf", "--sheets-svg", "--sheets-dxf", "--pdf", "--apply"}) {
        SCOPED_TRACE(option);
        expectRefusedBeforeTheCalculation({option, "/proc/plycado-out"});
    }
    if (::geteuid() != 0) { // permission bits do not hold back root
        fs::permissions(home_ / "out", fs::perms::owner_write, fs::perm_options::remove);
        expectRefusedBeforeTheCalculation({"--svg", (home_ / "out" / "s.svg").string()});
    }
}

// The check leaves nothing behind in a folder that can be written.
TEST_F(PlycadoOutputFolder, TheCheckLeavesNoFileBehind) {
    const CliResult r = nest({"--pdf", (home_ / "out" / "r.pdf").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(home_ / "out"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"r.pdf"});
}

} // namespace
