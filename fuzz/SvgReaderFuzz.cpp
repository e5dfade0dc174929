// libFuzzer target: any bytes read as an SVG drawing, then selected and loaded as pieces the
// way a calculation starts. A refusal (the system's errors) is a normal outcome; anything
// else the sanitizers or libFuzzer report is a fault.

#include "bindings/platform/Com.h"
#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/uNestSelection.h"
#include "i18n/uNestI18n.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

using namespace lumbrava;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The diagnostic log goes to a folder of the fuzzer's own, not the user's.
    const auto folder = std::filesystem::temp_directory_path() / "plycado-fuzz-log";
    ::setenv("LOCALAPPDATA", folder.c_str(), 1);
    ::setenv("APPDATA", folder.c_str(), 1);
    // Refusals in English, the wording the check below looks for.
    i18n::UseLanguage(i18n::kLanguageEn);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        auto document = svgdoc::SvgDocument::fromText(text, "fuzz.svg");
        application->setActiveDocument(document);
        document->selectAll();
        geometry::SelectionLoad load;
        geometry::CarregarSelecao(application, load);
        // What is saved again must be well-formed XML, as what was read was.
        const std::string saved = document->text();
        try {
            svgdoc::SvgDocument::fromText(saved, "again.svg");
        } catch (const FileError &e) {
            if (std::string_view(e.what()).find("not an XML file") != std::string_view::npos) {
                std::fprintf(stderr, "saved again, the drawing is refused: %s\n", e.what());
                std::abort();
            }
        }
    } catch (const Error &) {
        // A refused drawing or shape: the message a user would see.
    }
    return 0;
}
