/*
 * Hands tests one constant table whose entries either write the entry points' shared state or
 * forward to the platform's apartment calls, so a setting lasts until it is replaced.
 */
#include "host/LumbravaTestHooks.h"

#include "bindings/platform/Com.h"
#include "host/EntryTestState.h"

namespace {

using lumbrava::host::detail::entryTestState;
namespace platform = lumbrava::platform;

// Lambdas without captures convert to the plain function pointers the table holds.
const LumbravaTestHookTable kTestHooks{
    [](platform::DialogService *service) { entryTestState().dialogs = service; },
    [](void *reserved, std::uint32_t model) { return platform::CoInitializeEx(reserved, model); },
    [] { platform::CoUninitialize(); },
    [] { return platform::CoInitializeDepth(); },
    [](void (*hook)(QDialog *, void *), void *context) {
        entryTestState().beforeShowModal = hook;
        entryTestState().beforeShowModalContext = context;
    },
};

} // namespace

extern "C" const LumbravaTestHookTable *LumbravaTestHooks() {
    return &kTestHooks;
}
