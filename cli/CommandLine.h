#pragma once
// The command line of plycado on CLI11. Every command declares its options once, on its own
// CLI::App, into its options struct; the same declarations parse the arguments and write the
// help text. Bad arguments come out as UsageError with this program's own texts.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::cli {

// Adds options to a command's CLI::App. Each option's help line ends with its default, as
// given here or as read from the target when it is declared. The values are handed over in
// the order given, so a repeated option ends with its last value and a bad value is refused
// where it stands; repeating an option is not an error.
class OptionSet {
public:
    explicit OptionSet(CLI::App &app) : app_(app) {}

    // The command's one drawing, the only argument without an option name.
    void drawing(std::string &path);

    // `names VALUE` (names as CLI11 spells them: "-o,--output"): `take` gets each value given
    // and throws UsageError for a bad one.
    CLI::Option *value(const std::string &names, const std::string &valueName,
                       const std::string &help, std::function<void(const std::string &)> take,
                       const std::string &byDefault = {});

    // `names VALUE` kept as the text given, for reading later (lengths, which the user's
    // locale reads).
    CLI::Option *text(const std::string &names, const std::string &valueName,
                      const std::string &help, std::optional<std::string> &target,
                      const std::string &byDefault = {});

    // A switch ("--mirror"), or a pair ("--holes,!--no-holes") whose second name turns it off.
    CLI::Option *flag(const std::string &names, bool &target, const std::string &help);
    // The same with the default written out, for one that depends on more than `target`.
    CLI::Option *flag(const std::string &names, bool &target, const std::string &help,
                      const std::string &byDefault);

    // `name a|b|c`: `target` gets the position of the value among `choices`; the default is
    // the choice `target` holds when declared.
    CLI::Option *choice(const std::string &name, std::span<const std::string_view> choices,
                        int &target, const std::string &help);
    CLI::Option *choice(const std::string &name, std::span<const std::string_view> choices,
                        std::optional<int> &target, const std::string &help,
                        const std::string &byDefault);

private:
    CLI::App &app_;
};

// The position of `text` among `choices`; UsageError "NAME must be one of a|b|c, not 'x'".
int chooseFrom(std::string_view name, std::string_view text,
               std::span<const std::string_view> choices);

// A whole number from `min` to `max`; UsageError "NAME must be a whole number from MIN to
// MAX, not 'x'" otherwise.
long long wholeNumber(std::string_view name, std::string_view text, long long min, long long max);

// Thrown as soon as -h or --help is read: the help of `app` (the program's or a command's) is
// wanted, whatever else the arguments hold.
struct HelpRequested {
    const CLI::App *app;
};

// Readies the program's CLI::App before its commands are added: this program's help text,
// -h/--help, one command at a time, unknown arguments kept for refuseLeftovers.
void prepareProgram(CLI::App &program);

// The same for a command's own CLI::App, once added.
void prepareCommand(CLI::App &command);

// Parses `args` (what follows the program's name): HelpRequested, or UsageError for what
// CLI11 itself refuses, in this program's words ("--margin needs a value").
void parseArguments(CLI::App &program, const Arguments &args);

// UsageError for the first argument that no option took: "unknown option '--x'", or "one
// drawing at a time" for a second drawing.
void refuseLeftovers(const std::vector<std::string> &leftovers);

// The help text of the program or of one of its commands, every option with its default.
std::string helpText(const CLI::App &app);

// Declares a command's options into a new `Options` and returns what runs the command on
// them once they are parsed.
template <class Options>
CommandRun bindOptions(CLI::App &app, void (*declare)(OptionSet &, Options &),
                       int (*run)(Options &, std::ostream &, std::ostream &)) {
    auto options = std::make_shared<Options>();
    OptionSet set(app);
    declare(set, *options);
    return [options, run](std::ostream &out, std::ostream &err) { return run(*options, out, err); };
}

} // namespace lumbrava::cli
