#pragma once
// The entry points of libLumbrava.so, as the editor (or the plycado program) calls them.
//
// The library links its own copy of every folder's code, kept private to it: its dialog
// service, its current language and its per-thread apartment state are not those of the
// program that loads it. A caller therefore never sets state in its own copy for the
// library; tests reach the library's copy through LumbravaTestHooks.

#include "bindings/platform/Com.h"

#include <cstdint>

class QDialog;

namespace lumbrava::platform {
class DialogService;
}

#define LUMBRAVA_EXPORT __attribute__((visibility("default")))

extern "C" {

// Opens the nesting window for the editor's application object (may be null; the caller
// keeps its reference) and returns when the user has closed it. Never throws: every
// failure ends in an error box.
LUMBRAVA_EXPORT void MostrarJanelaNesting(lumbrava::platform::IDispatch *ACorelAppDispatch);

// Runs the Smart Divider on the editor's selection and shows how many shapes it made.
// Never throws: every failure ends in an error box.
LUMBRAVA_EXPORT void ExecutarSmartDivider(lumbrava::platform::IDispatch *ACorelAppDispatch);

// Test access to the library's own copies of the dialog service and the apartment state.
struct LumbravaTestHookTable {
    // Replaces the Qt dialog service the entry points install (null: Qt again). Not owned.
    void (*setDialogService)(lumbrava::platform::DialogService *service);
    // The library's CoInitializeEx, CoUninitialize and CoInitializeDepth for this thread.
    lumbrava::platform::HRESULT (*coInitializeEx)(void *reserved, std::uint32_t model);
    void (*coUninitialize)();
    int (*coInitializeDepth)();
    // Calls `hook(window, context)` with the nesting window just before it is shown modally
    // (null: no call). An exception the hook throws is a failure while showing.
    void (*setBeforeShowModal)(void (*hook)(QDialog *window, void *context), void *context);
};

LUMBRAVA_EXPORT const LumbravaTestHookTable *LumbravaTestHooks();
}

// The signatures, for a caller that loads the library with dlopen.
using MostrarJanelaNestingFn = void (*)(lumbrava::platform::IDispatch *);
using ExecutarSmartDividerFn = void (*)(lumbrava::platform::IDispatch *);
using LumbravaTestHooksFn = const LumbravaTestHookTable *(*)();
