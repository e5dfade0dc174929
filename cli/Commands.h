#pragma once
// The subcommands of the plycado program. Each declares its options and, once they are
// parsed, returns the exit code: 0 done, 1 bad input, 2 bad usage (3: see kExitUnplaced).

#include <functional>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace lumbrava::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitBadUsage = 2;
inline constexpr int kExitUnplaced = 3; // plycado nest --fail-unplaced: a part was not placed

using Arguments = std::vector<std::string>;

// What runs a command on the options its arguments were parsed into.
using CommandRun = std::function<int(std::ostream &out, std::ostream &err)>;

struct Command {
    const char *name;
    const char *synopsis;    // "info DRAWING.svg [--select ID,...]"
    const char *summary;     // one line for the usage text
    const char *description; // what the command does, for its help text
    // Declares the command's options on its CLI::App (cli/CommandLine.h); the result runs the
    // command once they are parsed.
    CommandRun (*declare)(CLI::App &app);
};

// The arguments do not make a valid call; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The table of subcommands.
std::span<const Command> commands();

// Runs the command the arguments (argv without the program's name) name, printing to `out`
// and `err`; returns the exit code.
int run(const Arguments &args, std::ostream &out, std::ostream &err);

// The program: run on argv with the standard streams; a failure to write standard output,
// or an exception no command caught, is reported on stderr and exits with kExitBadInput.
int programMain(int argc, char **argv);

} // namespace lumbrava::cli
