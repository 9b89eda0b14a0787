// The pinned picture as a window of its own (offscreen): it answers while a
// modal editor is open, and while a modal window under the editor still is
// after the editor has gone; it appears where the picture was; it is never
// larger than its screen and zooming past the screen shows part of the
// picture around the pointer, never a scaled copy of the whole; it steps
// below a question the program asks. Input goes through the window system's
// path (QTest on the QWindow), where Qt applies modality: sending an event
// to the widget directly would skip it.
#include "editor/pin_window.h"

#include "editor/editor_window.h"
#include "editor/patterned_picture.h"
#include "editor/shown_pin.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "support/modal_window.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <malloc.h>

#include <functional>

namespace pixvane {
namespace {

// Runs `during` once `dialog` runs modal, then closes it.
void whileOpen(QDialog& dialog, const std::function<void()>& during) {
    QTimer::singleShot(0, &dialog, [&] {
        during();
        dialog.done(QDialog::Rejected);
    });
    dialog.exec();
}

// A drag on the window as the window system delivers it. Released where the
// pointer is on the screen: over the window that followed it, that is where
// the press was.
void dragBy(PinWindow& pin, QPoint from, QPoint by) {
    QWindow* window = pin.windowHandle();
    const QPoint before = pin.pos();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, from + by);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + by - (pin.pos() - before));
}

void wheelAt(PinWindow& pin, QPoint global, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(pin.mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&pin, &wheel);
    }
}

bool staysOnTop(const PinWindow& pin) {
    return pin.windowHandle() != nullptr && (pin.windowHandle()->flags() & Qt::WindowStaysOnTopHint) != 0;
}

// Heap in use, small blocks and mapped large ones alike.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class PinTest : public testing::Test {
  protected:
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<PinWindow*>(widget) != nullptr) {
                delete widget;
            }
        }
    }

    QScreen& screen() const { return *QGuiApplication::primaryScreen(); }
    double ratio() const { return screen().devicePixelRatio(); }

    QTemporaryDir m_dir;
    ProgramPlaces m_places = placesBeside(m_dir.path());
    ScriptedDialogs m_dialogs;
    ToolkitClipboard m_clipboard;
};

TEST_F(PinTest, TakesInputWhileTheModalEditorIsOpenAndAfterItHasGoneWhileTheWindowUnderItIsStillModal) {
    QDialog processor;  // modal as the processor is, the editor over it
    QPointer<PinWindow> pin;
    whileOpen(processor, [&] {
        {
            EditorWindow editor(patterned(200, 100), m_dialogs, m_clipboard, m_places, &processor);
            whileOpen(editor, [&] {
                editor.pin();
                pin = shownPin();
                ASSERT_NE(pin, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
                const QPoint before = pin->pos();
                dragBy(*pin, QPoint(10, 10), QPoint(30, 20));
                EXPECT_EQ(pin->pos(), before + QPoint(30, 20)) << "a drag while the editor is open";
            });
        }
        ASSERT_FALSE(pin.isNull()) << "the pin outlives the editor";
        const QPoint before = pin->pos();
        dragBy(*pin, QPoint(10, 10), QPoint(-25, 15));
        EXPECT_EQ(pin->pos(), before + QPoint(-25, 15))
            << "a drag after the editor, the processor still open";
        QTest::keyClick(pin->windowHandle(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pin.isNull()) << "Esc while the processor is open";
    });
}

TEST_F(PinTest, AQuestionTheEditorAsksShowsAboveItAndItIsOnTopAgainOnceAnswered) {
    QtDialogs dialogs;  // the real question box
    EditorWindow editor(patterned(200, 100), dialogs, m_clipboard, m_places);
    whileOpen(editor, [&] {
        editor.pin();
        QPointer<PinWindow> pin = shownPin();
        ASSERT_NE(pin, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
        EXPECT_TRUE(staysOnTop(*pin));
        Mark box;
        box.box = QRectF(10, 10, 50, 40);
        editor.scene().addMark(box);
        bool asked = false;
        whenModalOpens<QMessageBox>(&editor, [&](QMessageBox& question) {
            asked = true;
            EXPECT_EQ(question.text(), QStringLiteral("标注还没有用上，要放弃吗？"));
            EXPECT_FALSE(staysOnTop(*pin)) << "the pin stays above the question";
        });
        editor.reject();  // Esc: asks, and the box is closed unanswered
        EXPECT_TRUE(asked);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(staysOnTop(*pin));
        const QPoint before = pin->pos();
        dragBy(*pin, QPoint(10, 10), QPoint(20, 20));
        EXPECT_EQ(pin->pos(), before + QPoint(20, 20)) << "takes input again after the question";
        editor.scene().history().setClean();
    });
}

TEST_F(PinTest, AppearsOverTheRegionItWasCutFromOrElseWhereTheEditorShowsThePicture) {
    const QImage picture = patterned(240, 160);
    const QRect region(QPoint(130, 90), (QSizeF(picture.size()) / ratio()).toSize());
    EditorWindow editor(picture, m_dialogs, m_clipboard, m_places);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const auto shownOrigin = [&] {
        return editor.view().viewport()->mapToGlobal(editor.view().mapFromScene(QPointF(0, 0)));
    };
    const auto pinNow = [&] {
        editor.pin();
        PinWindow* pin = shownPin();
        EXPECT_NE(pin, nullptr);
        const QRect at = pin != nullptr ? pin->geometry() : QRect();
        delete pin;
        return at;
    };

    EXPECT_EQ(pinNow(), QRect(shownOrigin(), region.size())) << "no region told: over the view's picture";
    editor.setPictureOnScreen(region);
    EXPECT_EQ(pinNow(), region) << "over the region";
    // Cropped, it is not that region's picture any more.
    editor.scene().crop(QRect(20, 10, 100, 80));
    EXPECT_EQ(pinNow().topLeft(), shownOrigin());
    editor.scene().undo();
    EXPECT_EQ(pinNow(), region) << "the crop undone";
    // Another picture in the same window.
    editor.edit(patterned(240, 160));
    EXPECT_EQ(pinNow().topLeft(), shownOrigin());
}

TEST_F(PinTest, NeverLargerThanItsScreenAndOnePixelOnOneWhenThePictureFits) {
    const QRect desk = screen().geometry();
    const QSize pixels = (QSizeF(desk.size()) * ratio()).toSize();
    struct Case {
        const char* what;
        QSize picture;
        QPoint at;  // from the screen's corner
    };
    const Case cases[] = {
        {"small", QSize(200, 100), QPoint(40, 30)},
        {"twice the screen wide", QSize(pixels.width() * 2, pixels.height() / 2), QPoint(0, 0)},
        {"taller than the screen", QSize(pixels.width() / 3, pixels.height() * 3), QPoint(100, 50)},
        {"larger both ways", QSize(pixels.width() * 3 / 2, pixels.height() * 2), QPoint(10, 10)},
        {"the screen's own size", pixels, QPoint(0, 0)},
        {"near the far corner", QSize(300, 200), QPoint(desk.width() - 50, desk.height() - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* pin =
            new PinWindow(patterned(c.picture.width(), c.picture.height()), m_dialogs, m_clipboard, m_places);
        pin->showAt(desk.topLeft() + c.at);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
        const QSize size = pin->size();
        EXPECT_TRUE(desk.contains(pin->geometry())) << "on its screen";
        const bool fits = c.picture.width() <= pixels.width() && c.picture.height() <= pixels.height();
        if (fits) {
            EXPECT_DOUBLE_EQ(pin->zoom(), 1);
            EXPECT_EQ(size, (QSizeF(c.picture) / ratio()).toSize());
        } else {
            // Fitted, the picture's shape kept.
            EXPECT_TRUE(size.width() == desk.width() || size.height() == desk.height());
            EXPECT_NEAR(double(size.width()) / size.height(), double(c.picture.width()) / c.picture.height(),
                        0.02);
        }
        wheelAt(*pin, pin->mapToGlobal(QPoint(5, 5)), 20);
        EXPECT_DOUBLE_EQ(pin->zoom(), 8);
        EXPECT_LE(pin->width(), desk.width());
        EXPECT_LE(pin->height(), desk.height());
        EXPECT_TRUE(desk.contains(pin->geometry()));
        wheelAt(*pin, pin->mapToGlobal(QPoint(5, 5)), -40);
        EXPECT_GE(pin->width(), 1);
        EXPECT_LT(pin->width(), desk.width());
        delete pin;
    }
}

TEST_F(PinTest, ZoomingPastTheScreenShowsThePartAroundThePointerPixelForPixel) {
    const QImage picture = patterned(400, 300);
    auto* pin = new PinWindow(picture, m_dialogs, m_clipboard, m_places);
    pin->showAt(screen().geometry().topLeft() + QPoint(60, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
    const QPoint under(150, 120);  // in the picture
    const QPoint pointer = pin->mapToGlobal((QPointF(under) / ratio()).toPoint());
    wheelAt(*pin, pointer, 10);
    ASSERT_DOUBLE_EQ(pin->zoom(), 8);
    ASSERT_LE(pin->width(), screen().geometry().width());

    const QImage shown = pin->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = (QPointF(pin->mapFromGlobal(pointer)) * ratio()).toPoint();
    // Eight screen pixels a picture pixel, still the same one under the pointer.
    for (const QPoint step :
         {QPoint(0, 0), QPoint(16, 0), QPoint(-16, 8), QPoint(40, -24), QPoint(-8, -40)}) {
        const QPoint screenPixel = at + step;
        ASSERT_TRUE(shown.rect().contains(screenPixel));
        EXPECT_EQ(shown.pixel(screenPixel), picture.pixel(under + step / 8)) << step.x() << "," << step.y();
    }
    delete pin;
}

TEST_F(PinTest, ZoomingALargePictureAllocatesNoScaledCopy) {
    const QImage picture = patterned(1200, 900);
    const std::size_t pictureBytes = picture.sizeInBytes();
    const QSize screenPixels = (QSizeF(screen().geometry().size()) * ratio()).toSize();
    const std::size_t screenBytes = std::size_t(screenPixels.width()) * screenPixels.height() * 4;
    auto* pin = new PinWindow(picture, m_dialogs, m_clipboard, m_places);
    pin->showAt(screen().geometry().topLeft());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
    pin->repaint();
    const std::size_t before = heapInUse();
    wheelAt(*pin, pin->mapToGlobal(QPoint(20, 20)), 20);
    ASSERT_DOUBLE_EQ(pin->zoom(), 8);
    pin->repaint();
    const std::size_t grown = heapInUse() > before ? heapInUse() - before : 0;
    // The window's own buffers, at most the screen, and a copy of the
    // picture at most; eight times the picture each way is 64 pictures.
    EXPECT_LT(grown, 4 * screenBytes + pictureBytes) << grown / 1024 / 1024 << " MiB";
    delete pin;
}

}  // namespace
}  // namespace pixvane
