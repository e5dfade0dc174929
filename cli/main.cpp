// plycado: runs the nesting system on SVG drawings from the command line.

#include "bindings/platform/Errors.h"
#include "cli/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <exception>
#include <iostream>
#include <string_view>

namespace lumbrava::cli {

namespace {

constexpr std::array kCommands = {
    Command{"info", "info DRAWING.svg [--select ID,...]", "list the drawing's top-level shapes",
            runInfo},
    Command{"nest", "nest DRAWING.svg [OPTIONS]",
            "nest the shapes on sheets and print each sheet's figures", runNest,
            "--select ID,...        shapes to nest (default: all top-level shapes)\n"
            "--unit mm|cm|in        unit of the lengths below (default mm)\n"
            "--sheet WxH            sheet size (default 1220x2440 mm)\n"
            "--preset 1-5           a fixed sheet: 1 ACM 122x244, 2 ACM 150x500,\n"
            "                       3 acrylic 100x200, 4 MDF 185x275, 5 PVC 122x244\n"
            "--spacing S            gap between parts (default 15 mm)\n"
            "--margin M             free strip at the sheet edge (default 15 mm)\n"
            "--rotation 10|30|45|90|0|auto|180\n"
            "                       angle steps tried, or the automatic search (default auto);\n"
            "                       180 keeps the grain: 0 and 180 only\n"
            "--origin bottom-left|top-left|bottom-right|top-right\n"
            "                       corner the filling starts from (default bottom-left)\n"
            "--holes, --no-holes    allow parts inside other parts' cutouts (default yes)\n"
            "--by-color             separate sheets by fill colour\n"
            "--mirror               allow mirroring parts\n"
            "--svg FILE, --dxf FILE each sheet as an SVG or DXF file: FILE for one sheet,\n"
            "                       FILE_Chapa01, _Chapa02, ... for more (extension forced)\n"
            "--sheets-svg FILE, --sheets-dxf FILE\n"
            "                       each sheet with the drawing's own shapes (colours, text,\n"
            "                       open lines, layers), named as --svg/--dxf name theirs\n"
            "--sheet-outline, --no-sheet-outline\n"
            "                       include each sheet's outline (default yes)\n"
            "--apply OUT.svg        save the drawing with the shapes moved into the layout,\n"
            "                       the sheets side by side 200 mm apart (OUT.dxf: as DXF)\n"
            "--pdf FILE             the production report (summary and one page per sheet)\n"
            "--close-gaps MM        outlines ending this close to their start read as closed\n"
            "                       (default 0.2; 0 refuses every open outline and line)\n"
            "--skip-refused         list and leave out shapes whose outline is refused\n"
            "--keep-inner           shapes inside another selected shape travel with it\n"
            "--copies N|ID=N,...    nest every part, or the named parts, N times\n"
            "--fail-unplaced        exit with 3 when a part is not placed\n"
            "--lang pt|es|en|ru     language of the figures (default: the stored language)\n"
            "--optimize SECONDS     after the layout, search up to SECONDS for a better one\n"
            "                       (more parts, fewer sheets, a shorter last sheet);\n"
            "                       Ctrl-C ends the search and keeps the best found\n"
            "--seed N               seed of the search (default 1): the same seed gives the\n"
            "                       same layout after the same number of rounds\n"
            "--threads N            threads the calculation uses (default: every core);\n"
            "                       the layout is the same for every count"},
    Command{"divide", "divide DRAWING.svg -o OUT.svg",
            "split each curve into one shape per filled contour", runDivide,
            "-o, --output OUT.svg   where the divided drawing is saved (required)\n"
            "--select ID,...        shapes to divide (default: all top-level shapes)\n"
            "--gui                  through the library's command and its message boxes\n"
            "                       (the default when DISPLAY or WAYLAND_DISPLAY is set)\n"
            "--headless             without boxes, printing the count"},
    Command{"window", "window DRAWING.svg [-o OUT.svg] [--select ID,...]",
            "open the nesting window on the drawing's shapes", runWindow,
            "-o, --output OUT.svg   where the drawing is saved when apply changed it\n"
            "                       (without it nothing is saved)\n"
            "--select ID,...        shapes to select (default: all top-level shapes)"},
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
    out << "\nA DRAWING is an SVG file, or a DXF file when its name ends in .dxf; an output\n"
           "named .dxf (--apply, -o) is written as DXF.\n";
    for (const Command &c : kCommands) {
        if (c.options == nullptr)
            continue;
        out << "\nOptions of " << c.name << ":\n";
        printOptions(out, c);
    }
    const std::string_view help = "-h, --help";
    out << "\nOptions:\n  " << help
        << std::string(std::max(width, help.size()) - help.size() + 3, ' ') << "show this help\n";
}

} // namespace

void printOptions(std::ostream &out, const Command &command) {
    std::string_view rest = command.options == nullptr ? "" : command.options;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        out << "  " << rest.substr(0, end) << '\n';
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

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
    int code = lumbrava::cli::kExitBadInput;
    try {
        code = lumbrava::cli::run(lumbrava::cli::Arguments(argv + 1, argv + argc), std::cout,
                                  std::cerr);
    } catch (const std::exception &e) {
        std::cerr << "plycado: unexpected failure: " << e.what() << '\n';
    }
    // What could not be printed (a full disk, a closed output) is a failure, not a success.
    errno = 0;
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
    if (failed) {
        const int error = errno;
        std::cerr << "plycado: cannot write to standard output"
                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                  << '\n';
        return lumbrava::cli::kExitBadInput;
    }
    return code;
}
