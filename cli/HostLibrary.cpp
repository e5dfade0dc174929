/*
 * Finds the shared library at run time, resolves its two entry points, and tells from environment
 * variables whether windows have somewhere to draw. The first call of hostLibrary runs load, and
 * later calls return the same pointers. Failures surface as FileError, so a caller never receives
 * a null entry point.
 */
#include "cli/HostLibrary.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/Services.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace lumbrava::cli {

namespace {

constexpr const char *kLibraryName = "libLumbrava.so";

HostLibrary load() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link leaves this empty, which skips the first attempt.
    const std::string beside = ec ? std::string() : (self.parent_path() / kLibraryName).string();
    void *handle = nullptr;
    std::string failure;
    if (!beside.empty() && std::filesystem::exists(beside, ec)) {
        // RTLD_NOW makes unresolved functions fail here, with a dlerror text, and not at a later
        // call.
        handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            failure = ::dlerror();
    }
    // A library beside the program that fails to load keeps its error and is not replaced by one
    // from the search path.
    if (handle == nullptr && failure.empty()) {
        handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            failure = ::dlerror();
    }
    if (handle == nullptr)
        throw FileError("cannot load " + std::string(kLibraryName) + " (looked beside the program" +
                        (beside.empty() ? std::string() : " in " + beside) +
                        " and on the library path): " + failure);
    // Kept loaded until the process ends: the window library cannot be unloaded safely.
    HostLibrary lib;
    lib.MostrarJanelaNesting =
        reinterpret_cast<MostrarJanelaNestingFn>(::dlsym(handle, "MostrarJanelaNesting"));
    lib.ExecutarSmartDivider =
        reinterpret_cast<ExecutarSmartDividerFn>(::dlsym(handle, "ExecutarSmartDivider"));
    if (lib.MostrarJanelaNesting == nullptr || lib.ExecutarSmartDivider == nullptr)
        throw FileError(std::string(kLibraryName) + " lacks the entry points");
    return lib;
}

} // namespace

const HostLibrary &hostLibrary() {
    // If load throws, the static stays uninitialised and the next call tries again.
    static const HostLibrary lib = load();
    return lib;
}

bool displayPresent() {
    return !platform::environmentVariable("DISPLAY").empty() ||
           !platform::environmentVariable("WAYLAND_DISPLAY").empty();
}

bool windowPlatformAvailable() {
    return displayPresent() || !platform::environmentVariable("QT_QPA_PLATFORM").empty();
}

} // namespace lumbrava::cli
