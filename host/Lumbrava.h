#pragma once
// The entry points of libLumbrava.so, as the editor (or the plycado program) calls them;
// the library exports nothing else.
//
// The library links its own copy of every folder's code, kept private to it: its dialog
// service, its current language and its per-thread apartment state are not those of the
// program that loads it. A caller therefore never sets state in its own copy for the
// library; tests load its test build, which adds LumbravaTestHooks.h.

#include "bindings/platform/Com.h"

#define LUMBRAVA_EXPORT __attribute__((visibility("default")))

extern "C" {

// Opens the nesting window for the editor's application object (may be null; the caller
// keeps its reference) and returns when the user has closed it. Never throws: every
// failure ends in an error box.
LUMBRAVA_EXPORT void MostrarJanelaNesting(lumbrava::platform::IDispatch *ACorelAppDispatch);

// Runs the Smart Divider on the editor's selection and shows how many shapes it made.
// Never throws: every failure ends in an error box.
LUMBRAVA_EXPORT void ExecutarSmartDivider(lumbrava::platform::IDispatch *ACorelAppDispatch);
}

// The signatures, for a caller that loads the library with dlopen.
using MostrarJanelaNestingFn = void (*)(lumbrava::platform::IDispatch *);
using ExecutarSmartDividerFn = void (*)(lumbrava::platform::IDispatch *);
