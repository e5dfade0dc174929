/*
 * Runs the real plycado program as a child process and checks its layout search through exit
 * codes, printed text and written files. Most tests go through the fixture's nest(), which gives
 * each run a fresh settings folder; the Ctrl-C test spawns the program itself, because it needs
 * the process id while the search still runs. Runs limited by time are checked only by patterns
 * and counts, since the work done varies with the machine; runs limited by rounds are compared
 * file by file. Text is matched as printed, so tests that read the figures ask for English with
 * --lang en.
 */
#include "tests/cli/CliRun.h"
#include "tests/output/VectorReaders.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;

// Nine parts, which the totals below rely on: adding a shape to this drawing changes "Total: 9 of
// 9".
const std::string kGaskets = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/gaskets.svg";
const std::string kSigns = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/signs.svg";

// The folder is made before each test and removed after it, so no stored setting or output passes
// from one test to the next.
class PlycadoOptimize : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-optimize"); }
    void TearDown() override { fs::remove_all(home_); }

    // With LC_ALL=C and a fresh settings folder the messages come in Portuguese, which is what the
    // refusal test expects. The arguments are taken by value because the command word is put in
    // front of them.
    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), "nest");
        return lumbrava::testing::runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() +
                                                       "' APPDATA='" + home_.string() + "'");
    }

    // Serves both as the settings folder of the runs and as the place for their drawings and
    // outputs.
    fs::path home_;
};

// The figures that rank a layout, as printed: sheet count and every sheet's occupied size.
std::vector<std::string> occupied(const std::string &out) {
    std::vector<std::string> found;
    // The prefix is the English one. A run in another language would give an empty list, and two
    // empty lists compare equal, so callers must pass --lang en.
    for (const std::string &line : lines(out))
        if (line.starts_with("Occupied: "))
            found.push_back(line);
    return found;
}

TEST_F(PlycadoOptimize, OptionsThatAreRefused) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        const char *err;
    };
    // The rows sit on or past the limits: 0 seconds is outside because the value must be above 0,
    // and 90000 is over the 86400 allowed. A seed alone is refused because it needs one of the two
    // search options beside it.
    const Row rows[] = {
        {"zero seconds",
         {kGaskets, "--optimize", "0"},
         "plycado nest: --optimize deve ser um número de segundos acima de 0 e no máximo 86400, "
         "não '0'"},
        {"not a number",
         {kGaskets, "--optimize", "ten"},
         "plycado nest: --optimize deve ser um número de segundos acima de 0 e no máximo 86400, "
         "não 'ten'"},
        {"more than a day",
         {kGaskets, "--optimize", "90000"},
         "plycado nest: --optimize deve ser um número de segundos acima de 0 e no máximo 86400, "
         "não '90000'"},
        {"negative seed",
         {kGaskets, "--optimize", "1", "--seed", "-3"},
         "plycado nest: --seed deve ser um número inteiro de 0 a 18446744073709551615, não '-3'"},
        {"seed alone",
         {kGaskets, "--seed", "3"},
         "plycado nest: --seed exige --optimize ou --rounds"},
        {"no rounds",
         {kGaskets, "--rounds", "0"},
         "plycado nest: --rounds deve ser um número inteiro de 1 a 1000000000, não '0'"},
        {"rounds not a number",
         {kGaskets, "--rounds", "many"},
         "plycado nest: --rounds deve ser um número inteiro de 1 a 1000000000, não 'many'"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = nest(row.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Stops this test before the first line is taken from an empty list.
        ASSERT_FALSE(lines(r.err).empty());
        // Only the first line is compared, so more text may follow the message.
        EXPECT_EQ(lines(r.err)[0], row.err);
    }
}

TEST_F(PlycadoOptimize, Rotation180TurnsPartsOnlyByHalfTurns) {
    const CliResult r = nest({kSigns, "--rotation", "180", "--lang", "en"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole line has to match, with the part's name in parentheses and the angle with two
    // decimals as the only capture.
    const std::regex part(R"(Part \d+ \([^)]+\): (\d+\.\d\d) degrees)");
    int parts = 0;
    for (const std::string &line : lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, part)) {
            ++parts;
            EXPECT_TRUE(m[1] == "0.00" || m[1] == "180.00") << line;
        }
    }
    // If the wording of the part lines changed, nothing would match and the loop would pass
    // without checking an angle; this count prevents that.
    EXPECT_GT(parts, 0);
}

TEST_F(PlycadoOptimize, TheOptimisedLayoutIsWrittenAndNoWorse) {
    const CliResult greedy = nest({kGaskets, "--lang", "en"});
    ASSERT_EQ(greedy.code, 0) << greedy.err;
    const fs::path svg = home_ / "sheet.svg";
    // Half a second of search gives a different number of rounds on each machine, so the summary
    // line is matched by its form and not by its numbers, even with a fixed seed.
    const CliResult r =
        nest({kGaskets, "--lang", "en", "--optimize", "0.5", "--seed", "7", "--svg", svg.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress when stderr is no terminal";
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex(R"(\nOptimization: \d+ rounds, \d+ layouts in \d+\.\d s; last sheet )"
                          R"(\d+\.\d mm, first layout \d+\.\d mm\n)")))
        << r.out;
    // Compares how many "Occupied: " lines were printed, not the sizes in them: the searched
    // layout may differ from the first one but must not need another sheet.
    EXPECT_EQ(occupied(r.out).size(), occupied(greedy.out).size()) << "as many sheets";
    EXPECT_TRUE(r.out.find("Total: 9 of 9") != std::string::npos) << r.out;
    EXPECT_EQ(lumbrava::testing::rsvgFailure(svg), "");
}

// Fourteen mixed parts that fit one sheet: the search squeezes them after its first rounds.
void writeMixedParts(const fs::path &path) {
    std::ofstream f(path);
    f << R"(<svg xmlns="http://www.w3.org/2000/svg" width="800mm" height="100mm" viewBox="0 0 800 100">)";
    // Triangles 50 wide and 40 high, placed 60 apart from x = 0. One drawing unit is one
    // millimetre, as the width of 800mm spans a viewBox of 800.
    for (int i = 0; i < 5; ++i)
        f << "<path d=\"M " << i * 60 << ",0 l 50,0 l -50,40 z\" fill=\"#4080c0\"/>";
    // L shapes 45 by 45 with arms 12 wide, starting at x = 300, beyond the last triangle, which
    // ends at 290.
    for (int i = 0; i < 5; ++i)
        f << "<path d=\"M " << 300 + i * 60
          << ",0 h 45 v 12 h -33 v 33 h -12 z\" fill=\"#4080c0\"/>";
    // Widths 20, 27, 34 and 41, the last one ending at 750 + 41 = 791, still inside the drawing.
    // With the five triangles and five L shapes this makes the 14 parts the test counts.
    for (int i = 0; i < 4; ++i)
        f << "<rect x=\"" << 600 + i * 50 << "\" y=\"0\" width=\"" << 20 + 7 * i
          << "\" height=\"25\" fill=\"#4080c0\"/>";
    f << "</svg>\n";
}

// Every sheet file a run wrote into `folder`, by name.
std::vector<std::pair<std::string, std::string>> sheetFiles(const fs::path &folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &e : fs::directory_iterator(folder))
        files.emplace_back(e.path().filename().string(), slurp(e.path()));
    // A directory is listed in no particular order, so two equal runs could compare as different
    // without the sort.
    std::sort(files.begin(), files.end());
    return files;
}

// The score lines inside a part (open lines riding with it) are written with the searched
// layout as with the usual one: six parts of two lines each.
TEST_F(PlycadoOptimize, RidingOpenLinesStayWithTheSearchedLayout) {
    const std::string scored =
        std::string(LUMBRAVA_SOURCE_DIR) + "/tests/dxfdoc/data/score_lines.dxf";
    // The empty list is the run without a search; the other two limit the search by rounds and by
    // time.
    for (const std::vector<std::string> &search :
         {std::vector<std::string>{}, {"--rounds", "30"}, {"--optimize", "1"}}) {
        SCOPED_TRACE(search.empty() ? "usual" : search[0]);
        const fs::path dxf = home_ / "scored.dxf";
        std::vector<std::string> args{scored,    "--lang",   "en", "--copies", "6",
                                      "--sheet", "300x300", "--spacing", "2", "--margin",
                                      "2",       "--dxf",    dxf.string()};
        args.insert(args.end(), search.begin(), search.end());
        const CliResult r = nest(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // Counts closed and open entities on the program's layer with an independent DXF reader.
        // Errors go to the same stream, so a failed import or an unreadable file shows in the
        // failure message.
        const lumbrava::testing::ShellResult read = lumbrava::testing::shell(
            "/usr/bin/python3 -c \"import ezdxf,sys\n"
            "ps=[e for e in ezdxf.readfile(sys.argv[1]).modelspace() "
            "if e.dxf.layer=='Plycado Pro']\n"
            "print(sum(1 for e in ps if e.is_closed), sum(1 for e in ps if not e.is_closed))\" '" +
            dxf.string() + "' 2>&1");
        ASSERT_EQ(read.status, 0) << read.out;
        // Six copies with one closed outline and two open lines each: 6 × 1 = 6 and 6 × 2 = 12.
        EXPECT_EQ(read.out, "6 12\n");
    }
}

TEST_F(PlycadoOptimize, RoundsGiveTheSameLayoutOnEveryRunAndThreadCount) {
    const fs::path drawing = home_ / "mixed.svg";
    writeMixedParts(drawing);
    std::vector<std::vector<std::pair<std::string, std::string>>> runs;
    std::vector<std::vector<std::string>> figures;
    // The first two runs are identical and check plain repetition, the third changes the thread
    // count, and the empty string leaves --threads out so that the program picks the number.
    for (const char *threads : {"1", "1", "4", ""}) {
        SCOPED_TRACE(::testing::Message() << "threads " << threads);
        // Numbered by the runs stored so far, so each run has its own folder while the file names
        // inside stay the same and can be compared.
        const fs::path folder = home_ / ("run" + std::to_string(runs.size()));
        fs::create_directories(folder);
        // The limit is a number of rounds, not seconds: a time limit would end the search at a
        // different point on a faster or busier machine.
        std::vector<std::string> args = {drawing.string(),
                                         "--lang",
                                         "en",
                                         "--sheet",
                                         "200x400",
                                         "--spacing",
                                         "2",
                                         "--margin",
                                         "5",
                                         "--rotation",
                                         "90",
                                         "--rounds",
                                         "150",
                                         "--seed",
                                         "5",
                                         "--svg",
                                         (folder / "sheet.svg").string()};
        if (*threads)
            args.insert(args.end(), {"--threads", threads});
        const CliResult r = nest(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.out.find("\nOptimization: 150 rounds, ") != std::string::npos) << r.out;
        EXPECT_TRUE(r.out.find("Total: 14 of 14") != std::string::npos) << r.out;
        runs.push_back(sheetFiles(folder));
        figures.push_back(occupied(r.out));
        // The next line takes the first file of this run, so the list must not be empty.
        ASSERT_FALSE(runs.back().empty());
        EXPECT_EQ(lumbrava::testing::rsvgFailure(folder / runs.back()[0].first), "");
    }
    // Names and full contents must equal those of the first run; a single differing byte fails.
    for (std::size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k], runs[0]) << "run " << k << " wrote other sheet files";
        EXPECT_EQ(figures[k], figures[0]);
    }
}

TEST_F(PlycadoOptimize, CtrlCEndsTheSearchAndKeepsTheBestLayout) {
    const fs::path svg = home_ / "sheet.svg";
    const fs::path out = home_ / "out.txt";
    const std::string settings = "APPDATA=" + home_.string();
    const std::string local = "LOCALAPPDATA=" + home_.string();
    std::vector<std::string> words = {PLYCADO_EXE,  "nest", kGaskets, "--lang",    "en",
                                      "--optimize", "60",   "--svg",  svg.string()};
    // These pointers lead into the strings of `words`, which must stay alive and unchanged until
    // the spawn. The null pointer marks the end of the list.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // This is the child's whole environment; nothing is inherited from the test process.
    std::vector<std::string> env = {"LC_ALL=C", settings, local, "DISPLAY=", "WAYLAND_DISPLAY="};
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard output goes to a file that can be read after the child has ended, so no pipe has to
    // be emptied while it runs.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, PLYCADO_EXE, &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);

    // Loading and the first layout take a fraction of this; then the search runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Sent to the child alone. It was given 60 seconds, so an early end comes from the signal and
    // not from the time limit.
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process killed by SIGINT's default action would not count as exited, so this shows that
    // the program caught the signal and finished by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = slurp(out);
    EXPECT_TRUE(text.find(" s (stopped); last sheet ") != std::string::npos) << text;
    EXPECT_TRUE(text.find("Total: 9 of 9") != std::string::npos) << text;
    EXPECT_EQ(lumbrava::testing::rsvgFailure(svg), "");
}

} // namespace
