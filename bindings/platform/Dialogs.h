#pragma once
// The dialog service: message boxes, the save-file dialog, the one-line input query and
// the display of an error that escaped an event handler. The window installs its own
// implementation; tests install ScriptedDialogs.

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class DialogResult { Ok, Cancel, Yes, No };

struct SaveFileRequest {
    std::string title;
    // Pairs of description and pattern separated by '|': "SVG (*.svg)|*.svg".
    std::string filter;
    // Appended (with a dot) to a chosen name that has no extension: "svg".
    std::string defaultExtension;
    std::string fileName;        // initial file name
    bool overwritePrompt = true; // ask before choosing an existing file
    bool pathMustExist = true;   // refuse names in folders that do not exist
};

class DialogService {
public:
    virtual ~DialogService() = default;

    // Shows a modal message box and returns the button pressed; a closed box answers
    // Cancel (OK-Cancel), No (Yes-No) or Ok (OK alone).
    virtual DialogResult messageBox(const std::string &text, const std::string &caption,
                                    MessageIcon icon, MessageButtons buttons) = 0;
    // The chosen file's full path, or nullopt when the user cancelled.
    virtual std::optional<std::string> saveFile(const SaveFileRequest &request) = 0;
    // Asks for one line of text, starting from `value`. True and the new text in `value`
    // when OK was pressed; false and `value` unchanged when cancelled.
    virtual bool inputQuery(const std::string &caption, const std::string &prompt,
                            std::string &value) = 0;
    // The standard report of an error that escaped an event handler (an error box).
    virtual void showError(const std::string &text) = 0;
};

enum class DialogKind { MessageBox, SaveFile, InputQuery, ShowError };

// One call made on ScriptedDialogs, with what the caller passed.
struct DialogCall {
    DialogKind kind = DialogKind::MessageBox;
    std::string text;    // message text, input prompt, or error text
    std::string caption; // message or input caption
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    SaveFileRequest save;     // SaveFile only
    std::string initialValue; // InputQuery only
};

// Records every call and answers from scripted queues. An empty queue answers Ok (OK
// boxes, OK-Cancel) or Yes (Yes-No), nullopt for the save dialog and cancel for the input
// query.
class ScriptedDialogs : public DialogService {
public:
    void answerMessage(DialogResult result) { messageAnswers_.push_back(result); }
    void answerSave(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }
    // OK with `text` entered; nullopt: the user cancels.
    void answerInput(std::optional<std::string> text) { inputAnswers_.push_back(std::move(text)); }

    const std::vector<DialogCall> &calls() const { return calls_; }
    // The calls of one kind, in order.
    std::vector<DialogCall> calls(DialogKind kind) const;
    void clearCalls() { calls_.clear(); }

    DialogResult messageBox(const std::string &text, const std::string &caption, MessageIcon icon,
                            MessageButtons buttons) override;
    std::optional<std::string> saveFile(const SaveFileRequest &request) override;
    bool inputQuery(const std::string &caption, const std::string &prompt,
                    std::string &value) override;
    void showError(const std::string &text) override;

private:
    std::vector<DialogCall> calls_;
    std::deque<DialogResult> messageAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::deque<std::optional<std::string>> inputAnswers_;
};

// The service in use. Until one is set it is a console fallback that writes each text to
// stderr and answers like a closed dialog (see DialogService::messageBox; nullopt; false).
DialogService &dialogs();

// Installs `service` (not owned; it must outlive its use); nullptr restores the fallback.
void setDialogService(DialogService *service);

} // namespace lumbrava::platform
