/*
 * Keeps one process-wide dialog service in an atomic pointer, where null selects the console
 * fallback. Code that asks for a dialog gets the service from dialogs(), so a replacement reaches
 * the next lookup but not references already held. The scripted service logs a request before it
 * looks for an answer, so the log also holds calls that found their queue empty.
 */
#include "bindings/platform/Dialogs.h"

#include <atomic>
#include <cstdio>

namespace lumbrava::platform {

namespace {

DialogResult closedAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::OkCancel:
        return DialogResult::Cancel;
    case MessageButtons::YesNo:
        return DialogResult::No;
    case MessageButtons::Ok:
        // Leaves the switch for the final return, which also covers a value outside the
        // enumerators.
        break;
    }
    return DialogResult::Ok;
}

// Used when no window is around (command line, tests without a script).
class ConsoleDialogs : public DialogService {
public:
    DialogResult messageBox(const std::string &text, const std::string &caption, MessageIcon,
                            MessageButtons buttons) override {
        print(caption.empty() ? text : caption + ": " + text);
        return closedAnswer(buttons);
    }
    std::optional<std::string> saveFile(const SaveFileRequest &) override { return std::nullopt; }
    bool inputQuery(const std::string &, const std::string &, std::string &) override {
        return false;
    }
    void showError(const std::string &text) override { print(text); }

private:
    static void print(const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); }
};

ConsoleDialogs consoleDialogs;
std::atomic<DialogService *> current{nullptr};

} // namespace

// Returns copies, so the result survives clearCalls(), unlike the reference from the overload
// without a kind.
std::vector<DialogCall> ScriptedDialogs::calls(DialogKind kind) const {
    std::vector<DialogCall> out;
    for (const auto &c : calls_)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

DialogResult ScriptedDialogs::messageBox(const std::string &text, const std::string &caption,
                                         MessageIcon icon, MessageButtons buttons) {
    DialogCall call;
    call.kind = DialogKind::MessageBox;
    call.text = text;
    call.caption = caption;
    call.icon = icon;
    call.buttons = buttons;
    calls_.push_back(std::move(call));
    // Unscripted boxes are accepted, not closed: YesNo gives Yes here but No on the console.
    if (messageAnswers_.empty())
        return buttons == MessageButtons::YesNo ? DialogResult::Yes : DialogResult::Ok;
    const DialogResult r = messageAnswers_.front();
    messageAnswers_.pop_front();
    return r;
}

std::optional<std::string> ScriptedDialogs::saveFile(const SaveFileRequest &request) {
    DialogCall call;
    call.kind = DialogKind::SaveFile;
    call.caption = request.title;
    call.save = request;
    calls_.push_back(std::move(call));
    if (saveAnswers_.empty())
        return std::nullopt;
    // Moved out first because pop_front destroys the element.
    auto r = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    return r;
}

bool ScriptedDialogs::inputQuery(const std::string &caption, const std::string &prompt,
                                 std::string &value) {
    DialogCall call;
    call.kind = DialogKind::InputQuery;
    call.text = prompt;
    call.caption = caption;
    // Copied before a scripted answer can overwrite value.
    call.initialValue = value;
    calls_.push_back(std::move(call));
    if (inputAnswers_.empty())
        return false;
    auto r = std::move(inputAnswers_.front());
    inputAnswers_.pop_front();
    // A queued nullopt is used up but leaves value alone: with nullopt then "a" queued, the first
    // call returns false and the second sets "a".
    if (!r)
        return false;
    value = std::move(*r);
    return true;
}

void ScriptedDialogs::showError(const std::string &text) {
    DialogCall call;
    call.kind = DialogKind::ShowError;
    call.text = text;
    call.icon = MessageIcon::Error;
    calls_.push_back(std::move(call));
}

DialogService &dialogs() {
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps it.
    DialogService *service = current.load();
    return service ? *service : consoleDialogs;
}

void setDialogService(DialogService *service) {
    // Does not wait for calls still running on the previous service, which must stay alive until
    // they return.
    current.store(service);
}

} // namespace lumbrava::platform
