/*
 * Answers the platform's dialog requests with modal Qt dialogs and turns the outcome back into the
 * platform's types. Each method builds its dialog on the stack over parentWidget(), runs it to the
 * end and copies the result out before the dialog is destroyed. Text is UTF-8 on the caller's side
 * and QString inside. A cancelled save gives no value, and a cancelled input query leaves the
 * caller's text untouched.
 */
#include "window/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <vector>

namespace lumbrava::window {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

QMessageBox::Icon qtIcon(platform::MessageIcon icon) {
    switch (icon) {
    case platform::MessageIcon::Information:
        return QMessageBox::Information;
    case platform::MessageIcon::Warning:
        return QMessageBox::Warning;
    case platform::MessageIcon::Error:
        return QMessageBox::Critical;
    case platform::MessageIcon::Question:
        return QMessageBox::Question;
    case platform::MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A save dialog that, when asked to, keeps itself open for a name whose folder is missing.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget *parent, bool pathMustExist)
        : QFileDialog(parent), pathMustExist_(pathMustExist) {}

    // Returning without calling the base class is what keeps the dialog open. A chosen directory
    // is let through, since the base class treats it as a move into that folder and not as a file
    // name. A missing folder is reported by its full path.
    void accept() override {
        const QStringList files = selectedFiles();
        if (pathMustExist_ && !files.isEmpty()) {
            const QFileInfo chosen(files.first());
            if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("%1\nThe folder does not exist.")
                                         .arg(QDir::toNativeSeparators(chosen.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool pathMustExist_;
};

} // namespace

std::string qtFileFilter(std::string_view filter) {
    std::vector<std::string> parts;
    // The text is cut at the bars into alternating descriptions and patterns. A bar at the very
    // end adds no empty part, because the loop stops once nothing is left.
    while (!filter.empty()) {
        const std::size_t bar = filter.find('|');
        parts.emplace_back(filter.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        filter.remove_prefix(bar + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        std::string entry = trimmed(parts[i]);
        std::string pattern = i + 1 < parts.size() ? trimmed(parts[i + 1]) : std::string();
        if (!pattern.empty()) {
            for (char &c : pattern)
                if (c == ';')
                    c = ' ';
            // The comparison comes after ';' has become a blank, so it sees the final pattern:
            // "PDF|*.pdf" turns into "PDF (*.pdf)", while "PDF (*.pdf)|*.pdf" is left alone. A
            // pattern without a description stands in its brackets.
            const std::string shown = "(" + pattern + ")";
            if (!entry.ends_with(shown))
                entry += entry.empty() ? shown : " " + shown;
        }
        // A pair that is blank on both sides is dropped, so no empty entry lands between two
        // separators.
        if (entry.empty())
            continue;
        if (!out.empty())
            out += ";;";
        out += entry;
    }
    return out;
}

QWidget *QtDialogService::parentWidget() const {
    // The QPointer turns null when the parent is destroyed, and the active window then takes its
    // place. That may be null too, which gives a dialog without a parent.
    if (parent_)
        return parent_.data();
    return QApplication::activeWindow();
}

platform::DialogResult QtDialogService::messageBox(const std::string &text,
                                                   const std::string &caption,
                                                   platform::MessageIcon icon,
                                                   platform::MessageButtons buttons) {
    using platform::DialogResult;
    using platform::MessageButtons;
    QMessageBox box(qtIcon(icon), caption.empty() ? qs(kProductCaption) : qs(caption), qs(text),
                    QMessageBox::NoButton, parentWidget());
    // The answer when the box ends without a known button. It matches the escape button set in
    // each case below, so closing the box counts as the most cautious choice on offer.
    DialogResult closed = DialogResult::Ok;
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        closed = DialogResult::Cancel;
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        closed = DialogResult::No;
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return DialogResult::Ok;
    case QMessageBox::Cancel:
        return DialogResult::Cancel;
    case QMessageBox::Yes:
        return DialogResult::Yes;
    case QMessageBox::No:
        return DialogResult::No;
    default:
        return closed;
    }
}

std::optional<std::string> QtDialogService::saveFile(const platform::SaveFileRequest &request) {
    SaveDialog dialog(parentWidget(), request.pathMustExist);
    // Set ahead of the other properties, because Qt expects the choice between its own and the
    // native dialog before the rest is configured.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option has the opposite sense of the request: it switches the overwrite question off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.title.empty())
        dialog.setWindowTitle(qs(request.title));
    const std::string filter = qtFileFilter(request.filter);
    if (!filter.empty())
        dialog.setNameFilters(qs(filter).split(QStringLiteral(";;")));
    // Leading dots are dropped, so ".pdf" and "pdf" give the same suffix.
    std::string_view extension = request.defaultExtension;
    while (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    dialog.setDefaultSuffix(qs(extension));
    if (!request.fileName.empty())
        dialog.selectFile(qs(request.fileName));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(files.first()).toStdString();
}

bool QtDialogService::inputQuery(const std::string &caption, const std::string &prompt,
                                 std::string &value) {
    QInputDialog dialog(parentWidget());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(qs(caption));
    dialog.setLabelText(qs(prompt));
    dialog.setTextValue(qs(value));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's text is both the starting value and the result, and is written on acceptance
    // alone.
    value = dialog.textValue().toStdString();
    return true;
}

void QtDialogService::showError(const std::string &text) {
    QMessageBox::critical(parentWidget(), qs(kProductCaption), qs(text));
}

} // namespace lumbrava::window
