// plycado: runs the nesting system on SVG drawings from the command line.

#include "bindings/platform/Errors.h"
#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <string_view>

namespace lumbrava::cli {

namespace {

constexpr std::array kCommands = {
    Command{"info", "info DRAWING.svg [--select ID,...]", "list the drawing's top-level shapes",
            runInfo},
};

void printUsage(std::ostream &out) {
    out << "Usage: plycado COMMAND [ARGUMENTS]\n\nCommands:\n";
    std::size_t width = 0;
    for (const Command &c : kCommands)
        width = std::max(width, std::string_view(c.synopsis).size());
    for (const Command &c : kCommands)
        out << "  " << c.synopsis
            << std::string(width - std::string_view(c.synopsis).size() + 3, ' ') << c.summary
            << '\n';
    const std::string_view help = "-h, --help";
    out << "\nOptions:\n  " << help
        << std::string(std::max(width, help.size()) - help.size() + 3, ' ') << "show this help\n";
}

} // namespace

std::span<const Command> commands() {
    return kCommands;
}

int run(const Arguments &args, std::ostream &out, std::ostream &err) {
    if (args.empty()) {
        printUsage(err);
        return kExitBadUsage;
    }
    if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        printUsage(out);
        return kExitOk;
    }
    for (const Command &c : kCommands) {
        if (args[0] != c.name)
            continue;
        try {
            return c.run(Arguments(args.begin() + 1, args.end()), out, err);
        } catch (const UsageError &e) {
            err << "plycado " << c.name << ": " << e.what() << "\nUsage: plycado " << c.synopsis
                << '\n';
            return kExitBadUsage;
        } catch (const Error &e) {
            err << "plycado " << c.name << ": " << e.what() << '\n';
            return kExitBadInput;
        }
    }
    err << "plycado: unknown command '" << args[0] << "' (see plycado --help)\n";
    return kExitBadUsage;
}

} // namespace lumbrava::cli

int main(int argc, char **argv) {
    try {
        return lumbrava::cli::run(lumbrava::cli::Arguments(argv + 1, argv + argc), std::cout,
                                  std::cerr);
    } catch (const std::exception &e) {
        std::cerr << "plycado: unexpected failure: " << e.what() << '\n';
        return lumbrava::cli::kExitBadInput;
    }
}
