#pragma once
// What the library's test build may change in its entry points (see LumbravaTestHooks.h).
// The shipped library exports no way to reach it, so there it always stays empty.

class QDialog;

namespace lumbrava::platform {
class DialogService;
}

namespace lumbrava::host::detail {

struct EntryTestState {
    // Used in place of the Qt dialog service the entry points install (null: Qt). Not owned.
    platform::DialogService *dialogs = nullptr;
    // Called with the nesting window just before it is shown modally (null: no call).
    void (*beforeShowModal)(QDialog *window, void *context) = nullptr;
    void *beforeShowModalContext = nullptr;
};

EntryTestState &entryTestState();

} // namespace lumbrava::host::detail
