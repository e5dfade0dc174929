#pragma once
// The subcommands of the plycado program. Each takes the arguments after its name and
// returns the exit code: 0 done, 1 bad input, 2 bad usage (3: see kExitUnplaced).

#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumbrava::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitBadUsage = 2;
inline constexpr int kExitUnplaced = 3; // plycado nest --fail-unplaced: a part was not placed

using Arguments = std::vector<std::string>;

struct Command {
    const char *name;
    const char *synopsis; // "info DRAWING.svg [--select ID,...]"
    const char *summary;  // one line for the usage text
    int (*run)(const Arguments &args, std::ostream &out, std::ostream &err);
    const char *options = nullptr; // the command's options, one per line, for the usage text
};

// The arguments do not make a valid call; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The table of subcommands (main.cpp).
std::span<const Command> commands();

// The command's options, one indented line each (nothing when it has none).
void printOptions(std::ostream &out, const Command &command);

// plycado info DRAWING.svg [--select ID,...]: the selected shapes as a table.
int runInfo(const Arguments &args, std::ostream &out, std::ostream &err);

// plycado nest DRAWING.svg [options]: the nesting calculation; per-sheet figures and the time.
int runNest(const Arguments &args, std::ostream &out, std::ostream &err);

// plycado divide DRAWING.svg -o OUT.svg [--select ID,...]: the Smart Divider; prints the count.
int runDivide(const Arguments &args, std::ostream &out, std::ostream &err);

// plycado window DRAWING.svg [-o OUT.svg] [--select ID,...]: the nesting window through
// libLumbrava.so; a drawing its apply changed is saved to OUT.svg.
int runWindow(const Arguments &args, std::ostream &out, std::ostream &err);

} // namespace lumbrava::cli
