/*
 * Picks the subcommand that the first argument names, parses its options and turns whatever
 * happens into an exit code. One constant table drives it: run() declares each row on the parser
 * and keeps the returned runners in the same order, so a row's position finds its runner. Control
 * goes from programMain() to run(), through the language scan, the name lookup and the parse, and
 * then into the runner. Help, usage errors and input errors come back as exceptions, which run()
 * catches and prints. programMain() reports other standard exceptions and checks that standard
 * output was really written.
 */
#include "cli/Commands.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/CommandLine.h"
#include "cli/DivideCommand.h"
#include "cli/InfoCommand.h"
#include "cli/NestCommand.h"
#include "cli/WindowCommand.h"
#include "i18n/uNestI18n.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

namespace lumbrava::cli {

namespace {

// The row order is also the order in which run() registers the subcommands and stores their
// runners.
constexpr std::array kCommands = {
    Command{"info", "info DRAWING.svg [--select ID,...]", "list the drawing's top-level shapes",
            "Lists the drawing's top-level shapes (what a select-all picks), or the shapes named "
            "with --select: id, type code, bounds in document units (y up), fill, outline and "
            "subpath count.",
            declareInfo},
    Command{"nest", "nest DRAWING.svg [OPTIONS]",
            "nest the shapes on sheets and print each sheet's figures",
            "Nests the selected shapes on sheets as the nesting window does and prints, for every "
            "sheet, its label, figures and part rotations, then the calculation time. Lengths "
            "are in the unit of --unit, written with the decimal separator of the user's locale.",
            declareNest},
    Command{"divide", "divide DRAWING.svg -o OUT.svg",
            "split each curve into one shape per filled contour",
            "Turns the selected shapes into curves and splits every curve into one shape per "
            "filled contour, each with the holes inside it and the fill and outline of its "
            "curve, then saves the drawing to OUT.svg.",
            declareDivide},
    Command{"window", "window DRAWING.svg [-o OUT.svg] [--select ID,...]",
            "open the nesting window on the drawing's shapes",
            "Opens the nesting window on the drawing's shapes, as the editor's macro does. When "
            "the window's apply changed the drawing, it is saved to OUT.svg; without -o nothing "
            "is saved.",
            declareWindow},
};

// The match is exact and case-sensitive. The pointer leads into kCommands, which run() needs to
// work out the row's index.
const Command *commandNamed(std::string_view name) {
    for (const Command &c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The language a --lang among the arguments names, so that the checks made while the
// options are read speak it too (the last one counts; an unknown code is refused later).
void useLanguageOfArguments(const Arguments &args) {
    // Scanning stops at "--", since what follows is no longer an option. A final "--lang" without
    // a value is skipped here.
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        std::string_view code;
        if (args[i] == "--lang" && i + 1 < args.size())
            code = args[i + 1];
        else if (args[i].starts_with("--lang="))
            code = std::string_view(args[i]).substr(7);
        else
            continue;
        // Other codes leave the language as it is. With "--lang pt --lang=es" both are applied in
        // turn and Spanish stays.
        if (code == "pt" || code == "es" || code == "en" || code == "ru")
            i18n::UseLanguage(i18n::LanguageIndex(code));
    }
}

} // namespace

std::span<const Command> commands() {
    return kCommands;
}

int run(const Arguments &args, std::ostream &out, std::ostream &err) {
    CLI::App program("", "plycado");
    prepareProgram(program);
    std::vector<CommandRun> runs;
    // Every command is declared, not just the one asked for, so that the program's help can list
    // them all.
    for (const Command &c : kCommands) {
        CLI::App *app = program.add_subcommand(c.name, c.summary);
        prepareCommand(*app);
        runs.push_back(c.declare(*app));
    }
    if (args.empty()) {
        // A call without arguments is a mistake and prints the help on `err`; an explicit "help"
        // prints it on `out` and succeeds.
        err << helpText(program);
        return kExitBadUsage;
    }
    if (args[0] == "help") {
        out << helpText(program);
        return kExitOk;
    }
    useLanguageOfArguments(args);
    const Command *command = commandNamed(args[0]);
    // The command has to come first: an option in its place, such as "--lang", is refused as an
    // unknown command. Only the two help flags go on to the parser with no command found.
    if (command == nullptr && args[0] != "-h" && args[0] != "--help") {
        err << "plycado: " << platform::formatText(i18n::Translate("cli_unknown_command"), args[0])
            << i18n::Translate("cli_see_help") << '\n';
        return kExitBadUsage;
    }
    try {
        parseArguments(program, args);
        if (command == nullptr) // -h or --help that did not end the parse
            throw UsageError(i18n::Translate("cli_no_command"));
        CLI::App *app = program.get_subcommand(command->name);
        // Unmatched arguments can be held by the subcommand or by the program, so both lists are
        // joined before they are refused.
        std::vector<std::string> leftovers = app->remaining();
        for (std::string &a : program.remaining())
            leftovers.push_back(std::move(a));
        refuseLeftovers(leftovers);
        // The pointer difference is the row number: "divide" is row 2, so runs[2] is called.
        return runs[static_cast<std::size_t>(command - kCommands.data())](out, err);
    } catch (const HelpRequested &help) {
        out << helpText(*help.app);
        return kExitOk;
    } catch (const UsageError &e) {
        if (command == nullptr)
            err << "plycado: " << e.what() << i18n::Translate("cli_see_help") << '\n';
        else
            err << "plycado " << command->name << ": " << e.what() << '\n'
                << "Usage: plycado " << command->synopsis << '\n';
        return kExitBadUsage;
    } catch (const Error &e) {
        err << "plycado " << command->name << ": " << i18n::TranslateMessage(e.what()) << '\n';
        return kExitBadInput;
    }
}

int programMain(int argc, char **argv) {
    int code = kExitBadInput;
    try {
        code = run(Arguments(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception &e) {
        std::cerr << "plycado: unexpected failure: " << e.what() << '\n';
    }
    // What could not be printed (a full disk, a closed output) is a failure, not a success.
    errno = 0;
    // Flushing the stream first hands its characters on to stdout, which fflush then writes out.
    // errno was cleared before so that an old value is not reported as the cause.
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
    if (failed) {
        // Copied at once, because writing to std::cerr may change errno.
        const int error = errno;
        std::cerr << "plycado: cannot write to standard output"
                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                  << '\n';
        // This replaces the command's own code, even when that was kExitOk.
        return kExitBadInput;
    }
    return code;
}

} // namespace lumbrava::cli
