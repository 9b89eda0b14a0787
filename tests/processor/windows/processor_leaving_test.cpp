// Leaving the processor: edits not saved since the picture was opened are
// asked about, whichever way the window is left; "no" keeps the window and
// its edits; nothing to lose, no question.
#include "processor_fixture.h"

#include <QCloseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <vector>

namespace pixvane::test {
namespace {

const QString kDiscardQuestion = QStringLiteral("图片已经修改，要放弃修改吗？");

struct Way {
    const char* name;
    std::function<void(ProcessorWindow&)> leave;
};

// The three ways out: the toolbar's "退出", Esc, and the close button of the
// title bar (the desktop's close request reaches the window as a close event).
const std::vector<Way>& waysOut() {
    static const std::vector<Way> ways = {
        {"退出", [](ProcessorWindow& w) { w.onToolbarClick(ProcessorWindow::Exit); }},
        {"Esc", [](ProcessorWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close button",
         [](ProcessorWindow& w) {
             QCloseEvent request;
             QApplication::sendEvent(w.windowHandle(), &request);
         }},
    };
    return ways;
}

TEST_F(ProcessorTest, LeavingWithEditsAsksAndNoKeepsTheWindowAndTheEdits) {
    const QImage picture = asymmetricImage(31, 23);
    QImage inverted = picture;
    inverted.invertPixels();
    for (const Way& way : waysOut()) {
        SCOPED_TRACE(way.name);
        ProcessorWindow& w = open(picture);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.onToolbarClick(ProcessorWindow::Negative);

        m_dialogs.calls.clear();
        m_dialogs.questionAnswers.push_back(false);
        way.leave(w);
        ASSERT_EQ(m_dialogs.calls.size(), 1u);
        EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Question);
        EXPECT_EQ(m_dialogs.calls[0].text, kDiscardQuestion);
        EXPECT_TRUE(w.isVisible()) << "\"no\" keeps the window";
        EXPECT_EQ(boardImage(), inverted) << "and the edit";
        EXPECT_TRUE(undoEnabled());
        w.onToolbarClick(ProcessorWindow::Undo);
        EXPECT_EQ(boardImage(), picture) << "and its history";
        w.onToolbarClick(ProcessorWindow::Redo);

        m_dialogs.calls.clear();
        m_dialogs.questionAnswers.push_back(true);
        way.leave(w);
        ASSERT_EQ(m_dialogs.calls.size(), 1u);
        EXPECT_EQ(m_dialogs.calls[0].text, kDiscardQuestion);
        EXPECT_FALSE(w.isVisible()) << "\"yes\" leaves";
    }
}

// As the main window runs it: "no" keeps its modal loop running, "yes" ends it.
TEST_F(ProcessorTest, ANoKeepsTheModalProcessorRunning) {
    ProcessorWindow& w = open(asymmetricImage(20, 10));
    w.hide();
    bool stayedAfterNo = false;
    QTimer::singleShot(0, &w, [&] {
        w.onToolbarClick(ProcessorWindow::Negative);
        m_dialogs.questionAnswers = {false, true};
        w.onToolbarClick(ProcessorWindow::Exit);
        stayedAfterNo = w.isVisible();
        w.onToolbarClick(ProcessorWindow::Exit);
    });
    // Should "yes" not end the loop, this ends it with a result of its own.
    QTimer::singleShot(10000, &w, [&w] { w.done(-1); });
    EXPECT_EQ(w.exec(), QDialog::Rejected);
    EXPECT_TRUE(stayedAfterNo);
    EXPECT_EQ(m_dialogs.calls.size(), 2u);
}

TEST_F(ProcessorTest, OnlyAChangeSinceOpeningOrTheLastSaveIsAskedAbout) {
    using Step = std::function<void(ProcessorWindow&)>;
    const Step negative = [](ProcessorWindow& w) { w.onToolbarClick(ProcessorWindow::Negative); };
    const Step undo = [](ProcessorWindow& w) { w.onToolbarClick(ProcessorWindow::Undo); };
    const Step redo = [](ProcessorWindow& w) { w.onToolbarClick(ProcessorWindow::Redo); };
    const Step save = [this](ProcessorWindow& w) {
        m_dialogs.chooseFile(m_dir.filePath(QStringLiteral("kept.png")));
        w.onToolbarClick(ProcessorWindow::SaveAs);
    };
    // The save dialog cancelled: nothing was kept.
    const Step saveCancelled = [](ProcessorWindow& w) { w.onToolbarClick(ProcessorWindow::SaveAs); };
    // An unknown extension: the save fails and says so.
    const Step saveFailed = [this](ProcessorWindow& w) {
        m_dialogs.chooseFile(m_dir.filePath(QStringLiteral("kept.unknown")));
        w.onToolbarClick(ProcessorWindow::SaveAs);
    };
    const Step openOther = [this](ProcessorWindow& w) {
        openFromFile(w, asymmetricImage(9, 7), QStringLiteral("other.png"));
    };
    // OK on the rotate page with no turn pending: an edit that changes nothing.
    const Step noTurn = [](ProcessorWindow& w) {
        PictureEdit edit;
        edit.page = AdjustMode::Rotate;
        w.applyEdit(edit);
    };
    const Step resize = [](ProcessorWindow& w) {
        PictureEdit edit;
        edit.scaledTo = QSize(12, 8);
        w.applyEdit(edit);
    };

    struct Case {
        const char* what;
        bool empty;  // the processor opened without a picture
        std::vector<Step> steps;
        bool asked;
    };
    const Case cases[] = {
        {"nothing done", false, {}, false},
        {"an empty processor", true, {}, false},
        {"an empty processor, a picture opened", true, {openOther}, false},
        {"an edit", false, {negative}, true},
        {"a resize", false, {resize}, true},
        {"an edit undone: the picture as opened", false, {negative, undo}, false},
        {"undone and redone", false, {negative, undo, redo}, true},
        {"an edit saved", false, {negative, save}, false},
        {"saved, then undone: not what was saved", false, {negative, save, undo}, true},
        {"saved, undone, redone: what was saved", false, {negative, save, undo, redo}, false},
        {"saved, then a new edit", false, {negative, save, negative}, true},
        {"the save cancelled", false, {negative, saveCancelled}, true},
        {"the save failed", false, {negative, saveFailed}, true},
        {"an edit, then another picture opened", false, {negative, openOther}, false},
        {"another picture opened and edited", false, {openOther, negative}, true},
        {"an edit that changed nothing", false, {noTurn}, false},
        {"undone past an edit that changed nothing", false, {negative, noTurn, undo}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessorWindow& w = open(c.empty ? QImage() : asymmetricImage(30, 20));
        for (const Step& step : c.steps) {
            step(w);
        }
        m_dialogs.calls.clear();
        m_dialogs.questionAnswers = {false};
        w.close();
        std::size_t questions = 0;
        for (const ScriptedDialogs::Call& call : m_dialogs.calls) {
            questions += call.kind == ScriptedDialogs::Kind::Question ? 1 : 0;
        }
        EXPECT_EQ(questions, c.asked ? 1u : 0u);
        EXPECT_EQ(w.isVisible(), c.asked) << "left at once, or kept by the \"no\"";
    }
}

}  // namespace
}  // namespace pixvane::test
