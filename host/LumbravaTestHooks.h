#pragma once
// The one extra entry point of the library's test build (libLumbravaTestBuild.so, the same
// objects as libLumbrava.so plus this table). The shipped library does not have it.
//
// The library links its own copy of every folder's code, kept private to it: its dialog
// service and its per-thread apartment state are not those of the program that loads it, so
// tests reach the library's copies through this table.

#include "host/Lumbrava.h"

#include <cstdint>

class QDialog;

namespace lumbrava::platform {
class DialogService;
}

extern "C" {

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

using LumbravaTestHooksFn = const LumbravaTestHookTable *(*)();
