/*
 * Decides after the nesting window closes whether the drawing is written, and words the result for
 * the user. The caller runs the path check first, takes the document's text before the window
 * opens, and passes that text back afterwards. The outcome then selects the printed line.
 */
#include "cli/WindowSave.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/Drawing.h"
#include "i18n/uNestI18n.h"

#include <filesystem>

namespace lumbrava::cli {

WindowSaveOutcome saveAfterWindow(svgdoc::SvgDocument &document,
                                  const std::string &textBefore, const std::string &output) {
    // Only the text counts: edits that end in the same text are Unchanged, with or without an
    // output.
    if (document.text() == textBefore)
        return WindowSaveOutcome::Unchanged;
    if (output.empty())
        return WindowSaveOutcome::ChangedNotSaved;
    const DrawingFormat &format = drawingFormatOf(output);
    if (format.hasPage)
        if (const auto box = document.contentBounds())
            document.growPage((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
    // -o was given on purpose, even when it names the input.
    format.save(document, output, true);
    return WindowSaveOutcome::Saved;
}

std::string windowSaveText(WindowSaveOutcome outcome, const std::string &output) {
    switch (outcome) {
    case WindowSaveOutcome::Saved:
        return "Saved the changed drawing to " + output;
    case WindowSaveOutcome::ChangedNotSaved:
        return "The drawing was changed but not saved (name a file with -o OUT.svg to keep "
               "the changes)";
    // Leaves the switch for the final return, which also covers a value outside the enum.
    case WindowSaveOutcome::Unchanged:
        break;
    }
    return "The drawing was not changed; nothing saved";
}

void checkWindowOutput(const std::string &output) {
    if (output.empty())
        return;
    namespace fs = std::filesystem;
    // With an error code, is_directory returns false instead of throwing, so a folder that cannot
    // be queried is refused as missing.
    std::error_code ec;
    const fs::path path(output);
    if (fs::is_directory(path, ec))
        throw FileError(platform::formatText(i18n::Translate("cli_is_folder"), output));
    // "out.svg" has an empty parent and passes; "a/out.svg" requires the folder "a".
    const fs::path folder = path.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        throw FileError(
            platform::formatText(i18n::Translate("cli_no_such_folder"), output, folder.string()));
}

} // namespace lumbrava::cli
