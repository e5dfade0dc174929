#pragma once
// The dialog service on Qt Widgets: message boxes, the save-file dialog, the one-line input
// query and the error box, each modal over the given parent window.

#include "bindings/platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

namespace lumbrava::window {

// Caption of the error box and of message boxes given no caption.
inline constexpr std::string_view kProductCaption = "Plycado Pro";

class QtDialogService : public platform::DialogService {
public:
    // Dialogs open over `parent` (null: over the active window, if any).
    explicit QtDialogService(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }

    platform::DialogResult messageBox(const std::string &text, const std::string &caption,
                                      platform::MessageIcon icon,
                                      platform::MessageButtons buttons) override;
    // Qt's own file dialog (not the desktop's), so that every option below behaves the same
    // everywhere: the filter, the default extension added to a name without one, the
    // initial name, the overwrite question and, with pathMustExist, a refusal of names in
    // folders that do not exist (the dialog stays open).
    std::optional<std::string> saveFile(const platform::SaveFileRequest &request) override;
    bool inputQuery(const std::string &caption, const std::string &prompt,
                    std::string &value) override;
    // QMessageBox::critical with the caption "Plycado Pro".
    void showError(const std::string &text) override;

private:
    QWidget *parentWidget() const;

    QPointer<QWidget> parent_;
};

// "desc|pattern|desc|pattern" as Qt name filters "desc (pattern);;desc (pattern)": patterns
// separated by ';' become blank-separated; a description already ending in "(pattern)" is
// kept as it is. A description without a pattern stands alone; an empty filter gives "".
std::string qtFileFilter(std::string_view filter);

} // namespace lumbrava::window
