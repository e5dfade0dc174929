// The options of every command: usage errors in the program's own words, help before
// anything else, repeated options, and a help text that shows the defaults in force.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
using lumbrava::testing::runPlycado;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;

// Nine parts, among them ring-100 and ring-70, which the --copies test names.
const std::string kGaskets = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/gaskets.svg";

// The help line (and its continuation lines) of the option written `names`.
std::string helpEntry(const std::string &help, const std::string &names) {
    // The line break and two spaces tie the match to the start of an option's own line, so a
    // mention of the option inside another description is not taken. An unknown option gives an
    // empty string.
    const std::size_t at = help.find("\n  " + names);
    if (at == std::string::npos)
        return {};
    // Moves from line break to line break as long as the next line starts with at least three
    // spaces. An option line has only two, so "\n  --sheet" ends the entry of --unit while a
    // deeper indented default below --unit stays in it. For the last entry `end` may be npos, and
    // substr then stops at the end of the text.
    std::size_t end = at + 1;
    do
        end = help.find('\n', end + 1);
    while (end != std::string::npos && help.compare(end + 1, 3, "   ") == 0);
    return help.substr(at + 1, end - at - 1);
}

// A usage error ends with code 2, an empty standard output and exactly two lines on stderr: the
// message and the usage line of the command that was called.
TEST(PlycadoOptions, UsageErrorsSayWhatIsWrong) {
    struct Row {
        std::vector<std::string> args;
        std::string err; // the first line
    };
    // No test here creates a.svg or b.svg, so those rows also expect the arguments to be judged
    // before a drawing is opened.
    const Row rows[] = {
        {{"info", "a.svg", "--select"}, "plycado info: --select precisa de um valor"},
        {{"info", "a.svg", "nest"}, "plycado info: um desenho de cada vez"},
        {{"nest", kGaskets, "--lang", "xx"},
         "plycado nest: --lang deve ser um de pt|es|en|ru, não 'xx'"},
        {{"nest", kGaskets, "--unit", "ft"},
         "plycado nest: --unit deve ser um de mm|cm|in, não 'ft'"},
        {{"nest", kGaskets, "--mirror=yes"}, "plycado nest: --mirror não aceita valor, não 'yes'"},
        {{"nest", kGaskets, "--frob=3"}, "plycado nest: opção desconhecida '--frob=3'"},
        // A bad value is refused even when a good one follows.
        {{"nest", kGaskets, "--preset", "9", "--preset", "1"},
         "plycado nest: --preset deve ser de 1 a 5, não '9'"},
        {{"nest", kGaskets, "--svg", "out/"}, "plycado nest: --svg precisa de um nome de arquivo"},
        {{"divide", "a.svg", "-o", "x.svg", "--output", "y.svg"},
         "plycado divide: uma saída de cada vez"},
        {{"divide", "a.svg", "-o"}, "plycado divide: -o precisa de um valor"},
        {{"window", "a.svg", "b.svg"}, "plycado window: um desenho de cada vez"},
        {{"window", "--select", "a,a", "a.svg"},
         "plycado window: o id 'a' aparece duas vezes na lista"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.err);
        const CliResult r = runPlycado(row.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> err = lines(r.err);
        ASSERT_EQ(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0], row.err);
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(err[1].rfind("Usage: plycado " + row.args[0] + " DRAWING.svg", 0), 0u) << err[1];
    }
}

TEST(PlycadoOptions, HelpComesBeforeAnyOtherArgument) {
    for (const std::string command : {"info", "nest", "divide", "window"}) {
        SCOPED_TRACE(command);
        // A preset out of range, an unknown option and a second drawing all stand before -h, and
        // each would be a usage error without it. The help must still win, with code 0 and nothing
        // on stderr.
        const CliResult r =
            runPlycado({command, "--preset", "9", "--frob", "a.svg", "b.svg", "-h"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: plycado " + command + " DRAWING.svg", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\n  -h, --help "), std::string::npos) << r.out;
    }
}

// The defaults shown are those the options start from, also for a choice or a pair.
TEST(PlycadoOptions, HelpShowsEveryOptionWithItsDefault) {
    const CliResult nest = runPlycado({"nest", "--help"});
    ASSERT_EQ(nest.code, 0);
    // The names must be spelled as the help prints them, with their value and alternatives,
    // because helpEntry searches for that exact text.
    const std::pair<const char *, const char *> defaults[] = {
        {"--select ID,...", "(default: all top-level shapes)"},
        {"--unit mm|cm|in", "(default: mm)"},
        {"--sheet WxH", "(default: 1220x2440 mm)"},
        {"--spacing S", "(default: 15 mm)"},
        {"--margin M", "(default: 15 mm)"},
        {"--rotation 10|30|45|90|0|auto", "(default: auto)"},
        {"--origin bottom-left|top-left|bottom-right|top-right", "(default: bottom-left)"},
        {"--holes, --no-holes", "(default: --holes)"},
        {"--sheet-outline, --no-sheet-outline", "(default: --sheet-outline)"},
        {"--mirror", "(default: off)"},
        {"--close-gaps MM", "(default: 0.2)"},
        {"--copies N|ID=N,...", "(default: 1)"},
        {"--lang pt|es|en|ru", "(default: the stored language)"},
        {"--optimize SECONDS", "(default: off)"},
    };
    for (const auto &[names, byDefault] : defaults) {
        // A missing option gives an empty entry, in which no default is found, so the row fails
        // and prints the whole help.
        const std::string entry = helpEntry(nest.out, names);
        EXPECT_NE(entry.find(byDefault), std::string::npos) << names << ":\n" << nest.out;
    }
    // The program's usage holds every command's options.
    const CliResult usage = runPlycado({"--help"});
    ASSERT_EQ(usage.code, 0);
    // Each piece joins a section heading to the first option below it, so a heading without its
    // options would not pass.
    for (const char *section :
         {"Options of info:\n  --select ID,...", "Options of divide:\n  -o, --output OUT.svg",
          "Options of window:\n  -o, --output OUT.svg"})
        EXPECT_NE(usage.out.find(section), std::string::npos) << section << "\n" << usage.out;
    // The same entry has to appear in both texts. Two empty entries would be equal too, but the
    // table above has already required this one in the nest help.
    EXPECT_EQ(helpEntry(usage.out, "--holes, --no-holes"),
              helpEntry(nest.out, "--holes, --no-holes"));
}

// These runs write files and depend on defaults, so each test gets its own folder for settings and
// output.
class PlycadoRepeatedOptions : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-options"); }
    void TearDown() override { fs::remove_all(home_); }

    // English is set before the test's own options because the totals are matched as "Total: ".
    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), {"nest", kGaskets, "--lang", "en"});
        return runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() + "' APPDATA='" +
                                    home_.string() + "'");
    }
    // Runs one export and returns the text of its sheet. The code is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string sheetFile(const std::vector<std::string> &options) {
        const fs::path file = home_ / "sheet.svg";
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--svg", file.string()});
        const CliResult r = nest(args);
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string text = slurp(file);
        // Every call uses the same file name; without the removal, a run that wrote nothing could
        // pass with the sheet of the call before.
        fs::remove(file);
        return text;
    }

    fs::path home_;
};

// Of a pair, the last one given holds; every --copies counts, a named one over the plain one.
TEST_F(PlycadoRepeatedOptions, TheLastOfAPairHoldsAndCopiesAddUp) {
    const std::string with = sheetFile({});
    const std::string without = sheetFile({"--no-sheet-outline"});
    // The comparisons below prove something only if the option really changes the file.
    ASSERT_NE(with, without);
    EXPECT_EQ(sheetFile({"--no-sheet-outline", "--sheet-outline"}), with);
    EXPECT_EQ(sheetFile({"--sheet-outline", "--no-sheet-outline"}), without);

    // The drawing has nine parts. A later plain number replaces the earlier one, so 3 then 1 gives
    // 9. Two named counts both hold: 7 others + 2 + 3 = 12. A named count goes over the plain one
    // for its part only: 8 × 2 + 3 = 19.
    const struct {
        std::vector<std::string> copies;
        const char *total;
    } runs[] = {
        {{"--copies", "3", "--copies", "1"}, "Total: 9 of 9"},
        {{"--copies", "ring-100=2", "--copies", "ring-70=3"}, "Total: 12 of 12"},
        {{"--copies", "2", "--copies", "ring-70=3"}, "Total: 19 of 19"},
    };
    for (const auto &run : runs) {
        const CliResult r = nest(run.copies);
        ASSERT_EQ(r.code, 0) << r.err;
        // Every row has four words, so index 3 is its second value and tells the rows apart in a
        // failure message.
        EXPECT_NE(r.out.find(run.total), std::string::npos) << run.copies[3] << "\n" << r.out;
    }
}

} // namespace
