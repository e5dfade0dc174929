// libFuzzer target: any bytes read as a DXF drawing, then selected and loaded as pieces the
// way a calculation starts. A refusal (the system's errors) is a normal outcome, except one
// saying the SVG form the drawing is read into is not XML: that form is ours. Anything the
// sanitizers or libFuzzer report is a fault.

#include "bindings/dxfdoc/DxfDocument.h"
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

namespace {

// The SVG form is ours: refused as XML, read or saved again, it is a fault.
void abortOnBrokenXml(const FileError &e, std::string_view name) {
    const std::string_view message = e.what();
    if (message.starts_with(name) && message.find(": not an XML file") != std::string_view::npos) {
        std::fprintf(stderr, "the SVG form is refused: %s\n", e.what());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The diagnostic log goes to a folder of the fuzzer's own, not the user's.
    const auto folder = std::filesystem::temp_directory_path() / "plycado-fuzz-log";
    ::setenv("LOCALAPPDATA", folder.c_str(), 1);
    ::setenv("APPDATA", folder.c_str(), 1);
    // Refusals in English, the wording abortOnBrokenXml looks for.
    i18n::UseLanguage(i18n::kLanguageEn);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        const std::string form = dxfdoc::dxfToSvg(text, "fuzz.dxf");
        platform::ComPtr<svgdoc::SvgDocument> document;
        try {
            document = svgdoc::SvgDocument::fromText(form, "form.svg");
        } catch (const FileError &e) {
            abortOnBrokenXml(e, "form.svg:");
            throw;
        }
        application->setActiveDocument(document);
        document->selectAll();
        geometry::SelectionLoad load;
        geometry::CarregarSelecao(application, load);
        try {
            svgdoc::SvgDocument::fromText(document->text(), "again.svg");
        } catch (const FileError &e) {
            abortOnBrokenXml(e, "again.svg:");
        }
    } catch (const Error &) {
        // A refused drawing or shape: the message a user would see.
    }
    return 0;
}
