// The editor's history against gestures still in progress: every order of
// a mouse gesture (moving a mark, dragging a handle, drawing a new mark)
// and the keys that change the history (undo, redo, delete, the arrow
// keys) pressed while the button is down, and the same keys arriving while
// a text is being typed in place. Built and run under AddressSanitizer as
// well: a step that keeps a mark its history has already freed shows there
// at once.
//
// After each order the history must account for the whole picture: undone
// to its start it is the capture itself, and walked to its end and back,
// each step shows the same picture every time, the one seen when the keys
// were pressed among them.
#include "editor/editor_window.h"
#include "editor/mark_item.h"
#include "editor/patterned_picture.h"
#include "platform/clipboard.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pixvane {
namespace {

// What the keys do, pressed on the editor's window as the user presses them.
enum class Key { Undo, Redo, Delete, Nudge };

const char* nameOf(Key key) {
    switch (key) {
        case Key::Undo:
            return "undo";
        case Key::Redo:
            return "redo";
        case Key::Delete:
            return "delete";
        case Key::Nudge:
            return "nudge";
    }
    return "?";
}

enum class Gesture { Move, Resize, Draw };

const char* nameOf(Gesture gesture) {
    switch (gesture) {
        case Gesture::Move:
            return "move";
        case Gesture::Resize:
            return "resize";
        case Gesture::Draw:
            return "draw";
    }
    return "?";
}

// How the history looks before the gesture starts.
enum class Start {
    OneMark,        // a rectangle added, selected
    WithARedoStep,  // two rectangles added, the second undone, the first selected
    AfterAResize,   // a rectangle added and resized, selected
};

const char* nameOf(Start start) {
    switch (start) {
        case Start::OneMark:
            return "one mark";
        case Start::WithARedoStep:
            return "with a step to redo";
        case Start::AfterAResize:
            return "after a resize";
    }
    return "?";
}

class EditorHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_picture = patterned(320, 240);
        m_window = std::make_unique<EditorWindow>(m_picture, m_dialogs, m_clipboard, m_places);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QGraphicsView& view() { return m_window->view(); }
    AnnotationScene& scene() { return m_window->scene(); }
    QPoint onView(QPointF picturePoint) { return view().mapFromScene(picturePoint); }

    void press(QPointF at) {
        QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, onView(at));
    }
    void moveTo(QPointF at) { QTest::mouseMove(view().viewport(), onView(at)); }
    void release(QPointF at) {
        QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, onView(at));
    }
    // On the window, or `to` (the widget with the focus, as a typing
    // user's keys go).
    void pressKey(Key key, QWidget* to = nullptr) {
        QWidget* on = to != nullptr ? to : m_window.get();
        switch (key) {
            case Key::Undo:
                QTest::keyClick(on, Qt::Key_Z, Qt::ControlModifier);
                break;
            case Key::Redo:
                QTest::keyClick(on, Qt::Key_Y, Qt::ControlModifier);
                break;
            case Key::Delete:
                QTest::keyClick(on, Qt::Key_Delete);
                break;
            case Key::Nudge:
                QTest::keyClick(on, Qt::Key_Right);
                break;
        }
    }

    static Mark rectangle(QRectF box) {
        Mark mark;
        mark.kind = MarkKind::Rectangle;
        mark.box = box;
        mark.width = 3;
        return mark;
    }

    // A fresh picture with the history `start` describes.
    void begin(Start start) {
        m_window->edit(m_picture);
        m_window->chooseTool(EditorTool::Select);
        scene().addMark(rectangle(QRectF(40, 40, 80, 60)));
        if (start == Start::WithARedoStep) {
            scene().addMark(rectangle(QRectF(200, 30, 60, 40)));
            scene().history().undo();
        }
        scene().markItems().front()->setSelected(true);
        if (start == Start::AfterAResize) {
            press(QPointF(120, 100));
            moveTo(QPointF(140, 130));
            release(QPointF(140, 130));
            ASSERT_EQ(scene().history().count(), 2) << "the resize is a step";
        }
    }

    // The gesture as a list of mouse events; keys go between them.
    std::vector<std::function<void()>> gestureEvents(Gesture gesture) {
        switch (gesture) {
            case Gesture::Move: {
                // Grabbed inside its frame, away from the handles.
                const QPointF at = markFrame(scene().markItems().front()->sceneMark()).center();
                return {[=, this] { press(at); }, [=, this] { moveTo(at + QPointF(15, 10)); },
                        [=, this] { moveTo(at + QPointF(30, 25)); },
                        [=, this] { release(at + QPointF(30, 25)); }};
            }
            case Gesture::Resize: {
                const QPointF corner = markFrame(scene().markItems().front()->sceneMark()).bottomRight();
                return {[=, this] { press(corner); }, [=, this] { moveTo(corner + QPointF(20, 15)); },
                        [=, this] { moveTo(corner + QPointF(40, 30)); },
                        [=, this] { release(corner + QPointF(40, 30)); }};
            }
            case Gesture::Draw: {
                m_window->chooseTool(EditorTool::Rectangle);
                const QPointF from(180, 150);
                return {[=, this] { press(from); }, [=, this] { moveTo(from + QPointF(30, 20)); },
                        [=, this] { moveTo(from + QPointF(60, 50)); },
                        [=, this] { release(from + QPointF(60, 50)); }};
            }
        }
        return {};
    }

    // The history accounts for every pixel: undone to its start it is the
    // capture; walked to its end and back twice, each step shows the same
    // picture both times, and the step the editor stood on shows what the
    // editor showed.
    void expectAConsistentHistory() {
        ASSERT_FALSE(scene().isDrawing());
        QUndoStack& history = scene().history();
        const QImage now = scene().flattened();
        const int at = history.index();
        while (history.canUndo()) {
            history.undo();
        }
        ASSERT_EQ(scene().flattened(), m_picture) << "undone to the start";
        std::vector<QImage> states{scene().flattened()};
        while (history.canRedo()) {
            history.redo();
            states.push_back(scene().flattened());
        }
        ASSERT_EQ(states.size(), static_cast<std::size_t>(history.count()) + 1);
        ASSERT_EQ(states[static_cast<std::size_t>(at)], now) << "the step the editor stood on";
        for (int i = history.count() - 1; i >= 0; --i) {
            history.undo();
            ASSERT_EQ(scene().flattened(), states[static_cast<std::size_t>(i)]) << "undone to step " << i;
        }
        for (std::size_t i = 1; i < states.size(); ++i) {
            history.redo();
            ASSERT_EQ(scene().flattened(), states[i]) << "redone to step " << i;
        }
    }

    QTemporaryDir m_dir;
    ProgramPlaces m_places = placesBeside(m_dir.path());
    ScriptedDialogs m_dialogs;
    ToolkitClipboard m_clipboard;
    QImage m_picture;
    std::unique_ptr<EditorWindow> m_window;
};

// The fault as it was found: a handle dragged, Ctrl+Z, the button let go,
// Ctrl+Z again. The drag was made a step after its mark had been undone
// away, and that step's undo used the freed mark.
TEST_F(EditorHistoryTest, UndoWhileDraggingAHandleThenAgainAfterTheRelease) {
    begin(Start::OneMark);
    const Mark before = scene().marks().front();
    press(QPointF(120, 100));
    moveTo(QPointF(150, 130));
    pressKey(Key::Undo);
    // The drag in progress is what Ctrl+Z takes back first.
    EXPECT_EQ(scene().marks(), std::vector<Mark>{before});
    moveTo(QPointF(170, 150));
    release(QPointF(170, 150));
    EXPECT_EQ(scene().marks(), std::vector<Mark>{before}) << "the rest of the drag does nothing";
    EXPECT_EQ(scene().history().count(), 1) << "and makes no step";
    pressKey(Key::Undo);
    EXPECT_TRUE(scene().marks().empty());
    pressKey(Key::Redo);
    EXPECT_EQ(scene().marks(), std::vector<Mark>{before});
    expectAConsistentHistory();
}

// Every gesture, from every start, with one or two keys pressed at any
// point of it (before the button goes down, while it is down, after it is
// let go), in every order.
TEST_F(EditorHistoryTest, KeysPressedAtAnyPointOfAGestureKeepTheHistoryWhole) {
    const Key keys[] = {Key::Undo, Key::Redo, Key::Delete, Key::Nudge};
    for (const Start start : {Start::OneMark, Start::WithARedoStep, Start::AfterAResize}) {
        for (const Gesture gesture : {Gesture::Move, Gesture::Resize, Gesture::Draw}) {
            // Up to two keys; each at one of the five places around the four
            // mouse events (0: before the press, 4: after the release).
            struct Insert {
                Key key;
                int place;
            };
            // No key at all: the gesture itself makes one step.
            std::vector<std::vector<Insert>> orderings{{}};
            for (const Key a : keys) {
                for (int pa = 1; pa <= 3; ++pa) {
                    orderings.push_back({{a, pa}});
                }
                for (const Key b : keys) {
                    for (int pa = 0; pa <= 4; ++pa) {
                        for (int pb = pa; pb <= 4; ++pb) {
                            // At least one key while the button is down.
                            if ((pa >= 1 && pa <= 3) || (pb >= 1 && pb <= 3)) {
                                orderings.push_back({{a, pa}, {b, pb}});
                            }
                        }
                    }
                }
            }
            for (const std::vector<Insert>& ordering : orderings) {
                std::string trace = std::string(nameOf(start)) + ", " + nameOf(gesture) + ":";
                for (const Insert& insert : ordering) {
                    trace += std::string(" ") + nameOf(insert.key) + "@" + std::to_string(insert.place);
                }
                SCOPED_TRACE(trace);
                begin(start);
                const int stepsBefore = scene().history().index();
                const QImage pictureBefore = scene().flattened();
                const std::vector<std::function<void()>> events = gestureEvents(gesture);
                for (std::size_t place = 0; place <= events.size(); ++place) {
                    for (const Insert& insert : ordering) {
                        if (insert.place == static_cast<int>(place)) {
                            pressKey(insert.key);
                        }
                    }
                    if (place < events.size()) {
                        events[place]();
                    }
                }
                if (ordering.empty()) {
                    EXPECT_EQ(scene().history().index(), stepsBefore + 1);
                    EXPECT_NE(scene().flattened(), pictureBefore);
                }
                expectAConsistentHistory();
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// A text typed again in place when the keys arrive: they are the text's
// (undo, redo, Delete and the arrows change nothing of the history); the
// undo button takes the typing back first, as it does a gesture.
TEST_F(EditorHistoryTest, KeysArrivingWhileATextIsTypedInPlaceKeepTheHistoryWhole) {
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QAction* undoButton = m_window->findChild<QAction*>(QStringLiteral("撤消"));
    ASSERT_NE(undoButton, nullptr);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::optional<QString> text;  // the text's words at the end; none when it has gone
    };
    const auto keys = [this](const std::vector<Key>& pressed) {
        for (const Key key : pressed) {
            pressKey(key, QApplication::focusWidget());
        }
    };
    const Case cases[] = {
        {"every key: the text's",
         [&] {
             keys({Key::Undo, Key::Redo, Key::Delete, Key::Nudge});
         },
         QStringLiteral("旧的新")},
        {"the undo button: the typing taken back", [&] { undoButton->trigger(); }, QStringLiteral("旧的")},
        {"the undo button twice: the text goes too",
         [&] {
             undoButton->trigger();
             undoButton->trigger();
         },
         std::nullopt},
        {"its mark undone away by the history itself: the typing goes with it",
         [&] {
             scene().history().undo();
             EXPECT_EQ(scene().typing(), nullptr);
         },
         std::nullopt},
        {"keys, then the undo button",
         [&] {
             keys({Key::Nudge, Key::Undo});
             undoButton->trigger();
         },
         QStringLiteral("旧的")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_window->edit(m_picture);
        m_window->chooseTool(EditorTool::Select);
        Mark words;
        words.kind = MarkKind::Text;
        words.box = QRectF(60, 60, 1, 1);
        words.text = QStringLiteral("旧的");
        scene().addMark(words);
        scene().markItems().front()->setSelected(true);
        const QPointF inText = markFrame(scene().marks().front()).center();
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, onView(inText));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("新"));
        QApplication::sendEvent(QApplication::focusWidget(), &typed);
        c.meanwhile();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        if (c.text) {
            ASSERT_EQ(scene().marks().size(), 1u);
            EXPECT_EQ(scene().marks().front().text, *c.text);
        } else {
            EXPECT_TRUE(scene().marks().empty());
        }
        expectAConsistentHistory();
        EXPECT_EQ(m_dialogs.calls.size(), 0u) << "no dialog";
    }
}

}  // namespace
}  // namespace pixvane
