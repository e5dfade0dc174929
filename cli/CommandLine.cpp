/*
 * Turns declared options into parsed values and help text, with CLI11 doing the parsing. The
 * program's app is prepared first, then its commands are added and prepared, and options are bound
 * to variables through callbacks that run during the parse. Bad values, parser errors and leftover
 * arguments all become UsageError, while a help flag ends the parse at once with HelpRequested.
 * Help is built from the same declarations, so the two cannot drift apart. The bound variables
 * must outlive the parse.
 */
#include "cli/CommandLine.h"

#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace lumbrava::cli {

namespace {

// writeRows looks for this exact " (default: " text to keep the default in one piece, so change
// both together. An empty default adds nothing.
std::string withDefault(const std::string &help, const std::string &byDefault) {
    return byDefault.empty() ? help : help + " (default: " + byDefault + ")";
}

std::string joined(std::span<const std::string_view> choices) {
    std::string list;
    for (std::string_view c : choices)
        list += (list.empty() ? "" : "|") + std::string(c);
    return list;
}

constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kNameWidth = 24; // longer names stand on a line of their own

// `text` in lines of at most `width` characters, broken at spaces (a longer word stands
// alone).
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    // Takes one word per turn. Without a space left, substr runs to the end and the rest becomes
    // empty, which ends the loop. Doubled spaces yield empty words, which are skipped.
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (word.empty())
            continue;
        // The 1 is the joining space: with width 10, "abcde" and "fghi" fit exactly (5 + 1 + 4),
        // while "fghij" starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            // A moved-from string has no promised content, so it is emptied before the next word
            // goes in.
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

using Row = std::pair<std::string, std::string>; // names, description

// Names in a column, each description beside them, wrapped.
void writeRows(std::string &out, const std::vector<Row> &rows, std::size_t nameWidth,
               std::size_t lineWidth = kLineWidth) {
    // Only names that fit nameWidth set the column. Names of 10 and 30 characters with a limit of
    // 24 give width 10 and column 15, and the longer one gets its own line with its description
    // starting below.
    std::size_t width = 0;
    for (const auto &[names, text] : rows)
        if (names.size() <= nameWidth)
            width = std::max(width, names.size());
    const std::size_t column = 2 + width + 3;
    for (const auto &[names, text] : rows) {
        std::string first = "  " + names;
        if (names.size() > width) {
            out += first + '\n';
            first.clear();
        }
        first.resize(column, ' ');
        // The subtraction is unsigned, so column must not exceed lineWidth. With the 24 character
        // limit column is at most 29, which leaves 50 of 79.
        const std::size_t width = std::max<std::size_t>(lineWidth - column, 30);
        // The default is never broken over two lines.
        const std::size_t at = text.rfind(" (default: ");
        std::vector<std::string> lines = wrap(std::string_view(text).substr(0, at), width);
        if (at != std::string::npos) {
            // Skips the leading space of the match. The default joins the last line if it fits
            // there, otherwise it takes a line of its own, even one longer than the width.
            const std::string byDefault = text.substr(at + 1);
            if (!lines.empty() && lines.back().size() + 1 + byDefault.size() <= width)
                lines.back() += ' ' + byDefault;
            else
                lines.push_back(byDefault);
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            out += (i == 0 ? first : std::string(column, ' ')) + lines[i] + '\n';
        // A row with no description has no lines to carry its name, so the name is written here.
        if (lines.empty())
            out += first + '\n';
    }
}

bool isHelpFlag(const CLI::Option &option) {
    const auto &names = option.get_lnames();
    return std::find(names.begin(), names.end(), "help") != names.end();
}

// "-o, --output OUT.svg", "--holes, --no-holes", "--unit mm|cm|in".
std::string optionNames(const CLI::Option &option) {
    std::string names;
    for (const std::string &s : option.get_snames())
        names += (names.empty() ? "-" : ", -") + s;
    for (const std::string &l : option.get_lnames())
        names += (names.empty() ? "--" : ", --") + l;
    if (!option.get_type_name().empty())
        names += " " + option.get_type_name();
    return names;
}

// Purely positional arguments are left out, since they have no option name to list. The help flag
// is held back so that it comes last wherever it was declared.
std::vector<Row> optionRows(const CLI::App &app, bool withHelp) {
    std::vector<Row> rows;
    const CLI::Option *help = nullptr;
    for (const CLI::Option *option : app.get_options()) {
        if (option->get_positional() && !option->nonpositional())
            continue;
        if (isHelpFlag(*option))
            help = option;
        else
            rows.emplace_back(optionNames(*option), option->get_description());
    }
    if (withHelp && help != nullptr)
        rows.emplace_back(optionNames(*help), help->get_description());
    return rows;
}

const Command *commandNamed(const std::string &name) {
    for (const Command &c : commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

// Routes CLI11's own help requests to helpText. The name and mode it passes are ignored.
class HelpFormatter : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App *app, std::string, CLI::AppFormatMode) const override {
        return helpText(*app);
    }
};

void addHelpFlag(CLI::App &app) {
    // Removes CLI11's built-in help flag first, because a second option with the same names would
    // be refused.
    app.set_help_flag();
    // Triggering on parse throws as soon as the flag is read, before later arguments can raise an
    // error. The exception carries a pointer to app, so app must still exist where it is caught.
    app.add_flag_callback(
           "-h,--help", [&app] { throw HelpRequested{&app}; }, "show this help")
        ->trigger_on_parse();
}

} // namespace

// Must run before commands are added: CLI11 copies the formatter and option defaults into a
// subcommand when it is created, and later changes do not reach it.
void prepareProgram(CLI::App &program) {
    program.formatter(std::make_shared<HelpFormatter>());
    addHelpFlag(program);
    // Each value goes to the option's callback in turn; repeating an option is no error.
    program.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    program.allow_extras();
    // Zero is allowed, so a line without a command parses without error and the caller has to deal
    // with it.
    program.require_subcommand(0, 1);
}

void prepareCommand(CLI::App &command) {
    addHelpFlag(command);
    command.allow_extras();
}

void parseArguments(CLI::App &program, const Arguments &args) {
    // CLI11 takes a vector of arguments in reverse order and consumes it, hence the local reversed
    // copy.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        program.parse(reversed);
    } catch (const CLI::ArgumentMismatch &e) {
        // A value goes missing only when its option ends the arguments.
        if (!args.empty() && args.back().size() > 1 && args.back()[0] == '-')
            throw UsageError(platform::formatText(i18n::Translate("cli_needs_value"), args.back()));
        throw UsageError(e.what());
    } catch (const CLI::ParseError &e) {
        throw UsageError(e.what());
    }
}

// Only the first leftover is reported. A lone "-" is not treated as an option, so it gets the
// message about drawings.
void refuseLeftovers(const std::vector<std::string> &leftovers) {
    for (const std::string &a : leftovers) {
        if (a.size() > 1 && a[0] == '-')
            throw UsageError(platform::formatText(i18n::Translate("cli_unknown_option"), a));
        throw UsageError(i18n::Translate("cli_one_drawing"));
    }
}

std::string helpText(const CLI::App &app) {
    std::string out;
    // Only a subcommand has a parent. The program itself, or a subcommand missing from commands(),
    // falls through to the program's full help.
    if (const Command *command = app.get_parent() ? commandNamed(app.get_name()) : nullptr) {
        out += "Usage: plycado " + std::string(command->synopsis) + "\n\n";
        for (const std::string &line : wrap(command->description, kLineWidth))
            out += line + '\n';
        out += "\nOptions:\n";
        writeRows(out, optionRows(app, true), kNameWidth);
        return out;
    }
    out += "Usage: plycado COMMAND [ARGUMENTS]\n\nCommands:\n";
    std::vector<Row> rows;
    for (const Command &c : commands())
        rows.emplace_back(c.synopsis, c.summary);
    // A command's summary stays on its line.
    writeRows(out, rows, kLineWidth, 2 * kLineWidth);
    // An accept-all filter returns the declared subcommands. Without a filter CLI11 returns just
    // those that were parsed.
    const auto all = [](const CLI::App *) { return true; };
    for (const CLI::App *command : app.get_subcommands(all)) {
        out += "\nOptions of " + command->get_name() + ":\n";
        // The help flag is left out here and listed once at the end.
        writeRows(out, optionRows(*command, false), kNameWidth);
    }
    out += "\nOptions:\n";
    writeRows(out, optionRows(app, true), kNameWidth);
    return out;
}

void OptionSet::drawing(std::string &path) {
    app_.add_option("DRAWING", path, "the drawing");
}

// The option has no variable of its own; its values reach the caller only through `take`. That
// runs during the parse, so whatever it captures by reference must still be alive then.
CLI::Option *OptionSet::value(const std::string &names, const std::string &valueName,
                              const std::string &help,
                              std::function<void(const std::string &)> take,
                              const std::string &byDefault) {
    CLI::Option *option = app_.add_option(names)->description(withDefault(help, byDefault));
    option->type_name(valueName);
    option->each([take = std::move(take)](const std::string &v) { take(v); });
    return option;
}

CLI::Option *OptionSet::text(const std::string &names, const std::string &valueName,
                             const std::string &help, std::optional<std::string> &target,
                             const std::string &byDefault) {
    return value(
        names, valueName, help, [&target](const std::string &v) { target = v; }, byDefault);
}

CLI::Option *OptionSet::flag(const std::string &names, bool &target, const std::string &help) {
    // A pair names the one in force; a lone switch is on or off.
    std::string byDefault = target ? "on" : "off";
    // bang is the position of the comma, so adding 2 skips ",!". For "--holes,!--no-holes" a true
    // target shows "--holes" and a false one "--no-holes".
    if (const auto bang = names.find(",!"); bang != std::string::npos)
        byDefault = target ? names.substr(0, bang) : names.substr(bang + 2);
    return flag(names, target, help, byDefault);
}

CLI::Option *OptionSet::flag(const std::string &names, bool &target, const std::string &help,
                             const std::string &byDefault) {
    CLI::Option *option = app_.add_flag(names)->description(withDefault(help, byDefault));
    // A switch's value is "true", or "false" for the name that turns it off; anything else
    // was written after it ("--holes=2").
    std::string spelled;
    // Builds the names for the error message: "--holes,!--no-holes" becomes "--holes/--no-holes".
    for (std::string_view rest = names; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        std::string_view name = rest.substr(0, comma);
        if (name.starts_with('!'))
            name.remove_prefix(1);
        spelled += (spelled.empty() ? "" : "/") + std::string(name);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // spelled is copied because it is a local that is gone by the time the parse runs; target is
    // the caller's and is held by reference.
    option->each([&target, spelled](const std::string &v) {
        if (v != "true" && v != "false")
            throw UsageError(
                platform::formatText(i18n::Translate("cli_takes_no_value"), spelled, v));
        target = v == "true";
    });
    return option;
}

// A target outside the choices, such as -1, shows no default in the help. The span is copied but
// not its strings, so the choices must outlive the parse.
CLI::Option *OptionSet::choice(const std::string &name, std::span<const std::string_view> choices,
                               int &target, const std::string &help) {
    const std::string byDefault = target >= 0 && static_cast<std::size_t>(target) < choices.size()
                                      ? std::string(choices[static_cast<std::size_t>(target)])
                                      : std::string();
    return value(
        name, joined(choices), help,
        [&target, name, choices](const std::string &v) { target = chooseFrom(name, v, choices); },
        byDefault);
}

// The target stays empty unless the option is given, so "not given" can be told from the first
// choice. The default's text therefore has to be passed in.
CLI::Option *OptionSet::choice(const std::string &name, std::span<const std::string_view> choices,
                               std::optional<int> &target, const std::string &help,
                               const std::string &byDefault) {
    return value(
        name, joined(choices), help,
        [&target, name, choices](const std::string &v) { target = chooseFrom(name, v, choices); },
        byDefault);
}

// The match is exact, including case.
int chooseFrom(std::string_view name, std::string_view text,
               std::span<const std::string_view> choices) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text)
            return static_cast<int>(i);
    throw UsageError(
        platform::formatText(i18n::Translate("cli_one_of"), name, joined(choices), text));
}

long long wholeNumber(std::string_view name, std::string_view text, long long min, long long max) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be used up: "12x" stops at the x and is refused. Empty text, a leading
    // "+" or space, and numbers too large for long long fail as well. Both limits are allowed
    // values.
    if (ec != std::errc() || end != text.data() + text.size() || n < min || n > max)
        throw UsageError(platform::formatText(i18n::Translate("cli_whole_number"), name,
                                              std::to_string(min), std::to_string(max), text));
    return n;
}

} // namespace lumbrava::cli
