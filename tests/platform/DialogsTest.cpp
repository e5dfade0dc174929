/*
 * Tests dialog answers given without a user, first from queues filled in advance and then from a
 * console fallback. The scripted service takes queued answers in order, uses defaults once a queue
 * is empty and logs the calls for later inspection. setDialogService picks the service behind
 * dialogs(), and null selects the console. Their defaults differ: the scripted service agrees to a
 * question, the console declines it.
 */
#include "bindings/platform/Dialogs.h"

#include <gtest/gtest.h>

namespace lumbrava::platform {
namespace {

TEST(ScriptedDialogs, AnswersFromQueuesThenDefaults) {
    ScriptedDialogs d;
    d.answerMessage(DialogResult::No);
    d.answerSave("/tmp/out.svg");
    d.answerInput(std::string("MDF cliente"));
    d.answerInput(std::nullopt);

    // This call uses up the queued No. After that the default depends on the buttons: Yes for
    // YesNo and Ok for OkCancel.
    EXPECT_EQ(d.messageBox("Excluir?", "Plycado Pro", MessageIcon::Question, MessageButtons::YesNo),
              DialogResult::No);
    EXPECT_EQ(d.messageBox("again", "", MessageIcon::Question, MessageButtons::YesNo),
              DialogResult::Yes);
    EXPECT_EQ(d.messageBox("ok", "", MessageIcon::None, MessageButtons::OkCancel),
              DialogResult::Ok);

    SaveFileRequest req{"Exportar", "SVG (*.svg)|*.svg", "svg", "PlycadoPro.svg", true, true};
    // The queue holds one path, so the second request counts as cancelled.
    EXPECT_EQ(d.saveFile(req), std::optional<std::string>("/tmp/out.svg"));
    EXPECT_EQ(d.saveFile(req), std::nullopt);

    std::string value = "start";
    // value is both the initial text and the result: a confirmed query replaces it, and a
    // cancelled one leaves it alone. A queued nullopt scripts a cancel.
    EXPECT_TRUE(d.inputQuery("Salvar material", "Nome do material:", value));
    EXPECT_EQ(value, "MDF cliente");
    EXPECT_FALSE(d.inputQuery("Salvar material", "Nome do material:", value));
    EXPECT_EQ(value, "MDF cliente");
    EXPECT_FALSE(d.inputQuery("c", "p", value)); // empty queue: cancelled

    d.showError("Informe largura e altura válidas.");

    // 3 message boxes, 2 save requests, 3 input queries and 1 error make 9, so calls answered by a
    // default are logged as well.
    ASSERT_EQ(d.calls().size(), 9u);
    const DialogCall &first = d.calls()[0];
    EXPECT_EQ(first.kind, DialogKind::MessageBox);
    EXPECT_EQ(first.text, "Excluir?");
    EXPECT_EQ(first.caption, "Plycado Pro");
    EXPECT_EQ(first.icon, MessageIcon::Question);
    EXPECT_EQ(first.buttons, MessageButtons::YesNo);

    const auto saves = d.calls(DialogKind::SaveFile);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].save.filter, "SVG (*.svg)|*.svg");
    EXPECT_EQ(saves[0].save.fileName, "PlycadoPro.svg");

    const auto inputs = d.calls(DialogKind::InputQuery);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].caption, "Salvar material");
    EXPECT_EQ(inputs[0].text, "Nome do material:");
    // The log holds the text from before the answer, although the same variable was overwritten by
    // that call.
    EXPECT_EQ(inputs[0].initialValue, "start");

    EXPECT_EQ(d.calls().back().kind, DialogKind::ShowError);
    EXPECT_EQ(d.calls().back().text, "Informe largura e altura válidas.");
}

TEST(DialogService, CurrentServiceAndConsoleFallback) {
    ScriptedDialogs scripted;
    // The service is passed by address, so scripted must stay alive while it is set; the null
    // further down takes it out before it goes out of scope.
    setDialogService(&scripted);
    dialogs().showError("boom");
    EXPECT_EQ(scripted.calls().size(), 1u);

    setDialogService(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dialogs().messageBox("t", "c", MessageIcon::Error, MessageButtons::Ok),
              DialogResult::Ok);
    // Where there is a choice the console takes the declining button, so nothing is confirmed
    // unattended.
    EXPECT_EQ(dialogs().messageBox("t", "c", MessageIcon::None, MessageButtons::OkCancel),
              DialogResult::Cancel);
    EXPECT_EQ(dialogs().messageBox("t", "c", MessageIcon::None, MessageButtons::YesNo),
              DialogResult::No);
    EXPECT_EQ(dialogs().saveFile({}), std::nullopt);
    std::string value = "keep";
    EXPECT_FALSE(dialogs().inputQuery("c", "p", value));
    EXPECT_EQ(value, "keep");
    dialogs().showError("Falha no Plycado Pro: Error - x");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("c: t"), std::string::npos);
    EXPECT_NE(err.find("Falha no Plycado Pro: Error - x"), std::string::npos);
    // Still 1, so no call after the switch reached the scripted service.
    EXPECT_EQ(scripted.calls().size(), 1u);
}

} // namespace
} // namespace lumbrava::platform
