// The annotation editor driven as a user drives it: the mouse on its view,
// its keys and buttons, offscreen. Pixels are checked in picture pixels, at
// whatever scale the test runs (QT_SCALE_FACTOR=2 in a second run).
#include "editor/editor_window.h"

#include "bridge/picture_image.h"
#include "editor/mark_item.h"
#include "editor/patterned_picture.h"
#include "editor/pin_window.h"
#include "platform/clipboard.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace pixvane {
namespace {

// Pixels of `result` outside every mark's bounds that differ from `picture`.
int changedOutsideMarks(const QImage& result, const QImage& picture, const std::vector<Mark>& marks) {
    int changed = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool marked = std::any_of(marks.begin(), marks.end(),
                                            [x, y](const Mark& m) { return markBounds(m).contains(x, y); });
            if (!marked && result.pixel(x, y) != picture.pixel(x, y)) {
                ++changed;
            }
        }
    }
    return changed;
}

class EditorTest : public ::testing::Test {
  protected:
    void open(const QImage& picture = patterned(320, 240)) {
        m_picture = picture;
        m_window = std::make_unique<EditorWindow>(m_picture, m_dialogs, m_clipboard, m_places);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    QGraphicsView& view() { return m_window->view(); }
    std::string readConfig() const {
        QFile file(QString::fromStdString(configFilePath(m_places)));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    AnnotationScene& scene() { return m_window->scene(); }
    QPoint onView(QPointF picturePoint) { return view().mapFromScene(picturePoint); }

    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QWidget* viewport = view().viewport();
        QTest::mousePress(viewport, Qt::LeftButton, keys, onView(from));
        QTest::mouseMove(viewport, onView((from + to) / 2));
        QTest::mouseMove(viewport, onView(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, keys, onView(to));
    }
    void click(QPointF at) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, onView(at));
    }
    void key(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::keyClick(m_window.get(), static_cast<Qt::Key>(key), keys);
    }
    // Typing goes where the user's keys go: to the widget with the focus.
    QWidget* keyboard() { return QApplication::focusWidget(); }
    void type(const QString& keys) { QTest::keyClicks(keyboard(), keys); }
    void typeKey(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::keyClick(keyboard(), static_cast<Qt::Key>(key), keys);
    }
    // What a Chinese input method sends: what it composes, then the
    // characters chosen.
    void compose(const QString& preedit) {
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(keyboard(), &event);
    }
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(keyboard(), &event);
    }
    // Opened and given the keyboard, as the user sees it.
    void openToType(const QImage& picture = patterned(320, 240)) {
        open(picture);
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    bool askedForText() const {
        return std::any_of(
            m_dialogs.calls.begin(), m_dialogs.calls.end(),
            [](const ScriptedDialogs::Call& call) { return call.kind == ScriptedDialogs::Kind::AskText; });
    }
    // The view's pixels as the window last presented them, drawn bit by
    // bit as marks came and went (not drawn anew for the occasion).
    QImage presentedView() {
        QTest::qWait(50);
        const QImage window = m_window->screen()->grabWindow(m_window->winId()).toImage();
        const double ratio = pixelsPerScreenPixel();
        if (window.size() != m_window->size() * ratio) {
            // The offscreen desktop keeps a scaled window in interface
            // pixels: the view is drawn anew at its own scale instead.
            return view().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        const QRect viewport(view().viewport()->mapTo(m_window.get(), QPoint(0, 0)) * ratio,
                             view().viewport()->size() * ratio);
        return window.copy(viewport).convertToFormat(QImage::Format_RGB32);
    }
    // The view maps a screen pixel to this many picture pixels: the tests
    // place the mouse on whole screen pixels.
    double pixelsPerScreenPixel() const { return m_window->devicePixelRatioF(); }

    QTemporaryDir m_dir;
    ProgramPlaces m_places = placesBeside(m_dir.path());
    ScriptedDialogs m_dialogs;
    ToolkitClipboard m_clipboard;
    QImage m_picture;
    std::unique_ptr<EditorWindow> m_window;
};

TEST_F(EditorTest, OnePicturePixelOnOneScreenPixelAndTheViewShowsWhatIsSaved) {
    open();
    const double ratio = pixelsPerScreenPixel();
    // A screen pixel further on the view is `ratio` picture pixels further.
    const QPointF a = view().mapToScene(QPoint(10, 10));
    const QPointF b = view().mapToScene(QPoint(110, 10));
    EXPECT_DOUBLE_EQ(b.x() - a.x(), 100 * ratio);
    // What the view shows is the picture itself, not a rescaled copy.
    const QImage shown = view().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint corner = onView(QPointF(0, 0)) * ratio;
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(101, 77), QPoint(200, 150)}) {
        EXPECT_EQ(shown.pixel(corner + p), m_picture.pixel(p)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(scene().flattened(), m_picture);

    // Hidden boxes, whose pixels the view keeps between repaints, show as
    // they are saved, also after one moved.
    for (const MarkKind kind : {MarkKind::Pixelate, MarkKind::Blur, MarkKind::SolidBox}) {
        Mark box;
        box.kind = kind;
        box.box = QRectF(40 + 90 * static_cast<int>(scene().marks().size()), 50, 80, 60);
        scene().addMark(box);
    }
    view().viewport()->repaint();
    scene().markItems()[0]->setSelected(true);
    scene().nudgeSelection(QPointF(3, 40));
    scene().clearSelection();
    view().viewport()->repaint();
    const QImage saved = scene().flattened();
    const QImage marked = view().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const Mark& mark : scene().marks()) {
        const QRect inside = mark.box.toAlignedRect();
        for (const QPoint p : {inside.topLeft(), inside.center(), inside.bottomRight()}) {
            EXPECT_EQ(marked.pixel(corner + p), saved.pixel(p))
                << static_cast<int>(mark.kind) << " at " << p.x() << "," << p.y();
        }
    }
}

// Hiding marks over each other in the editor's view: what it shows is what
// is saved, and a secret under them shows in neither. Two editors, two
// secrets, the same marks, drawn with the mouse in different orders.
TEST_F(EditorTest, TheViewShowsNothingThatOverlappingHidingMarksHide) {
    const auto withSecret = [](const QString& secret) {
        QImage picture = patterned(320, 240);
        QPainter painter(&picture);
        painter.fillRect(QRect(40, 60, 200, 50), Qt::white);
        painter.setPen(Qt::black);
        QFont font;
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QRect(40, 60, 200, 50), Qt::AlignCenter, secret);
        return picture;
    };
    struct Box {
        EditorTool tool;
        QPointF from;
        QPointF to;
    };
    // A mosaic over the secret, small mosaics inside it and across its
    // edge, a blur over part of it and a solid box reaching out of it.
    const Box boxes[] = {
        {EditorTool::Pixelate, {30, 50}, {250, 120}},   {EditorTool::Pixelate, {60, 70}, {90, 95}},
        {EditorTool::Pixelate, {200, 80}, {280, 110}},  {EditorTool::Blur, {150, 40}, {230, 140}},
        {EditorTool::SolidBox, {100, 100}, {140, 160}},
    };
    std::vector<QImage> shownPictures;
    for (const QString& secret : {QStringLiteral("PASSWORD: hunter2"), QStringLiteral("WWW 0000 ####")}) {
        SCOPED_TRACE(secret.toStdString());
        open(withSecret(secret));
        for (const Box& box : boxes) {
            m_window->chooseTool(box.tool);
            drag(box.from, box.to);
        }
        ASSERT_EQ(scene().marks().size(), std::size(boxes));
        m_window->chooseTool(EditorTool::Select);
        view().viewport()->repaint();
        const QImage shown = view().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage saved = scene().flattened();
        const double ratio = pixelsPerScreenPixel();
        const QPoint corner = onView(QPointF(0, 0)) * ratio;
        QImage onScreen(m_picture.size(), QImage::Format_RGB32);
        int unlike = 0;
        for (int y = 0; y < m_picture.height(); ++y) {
            for (int x = 0; x < m_picture.width(); ++x) {
                onScreen.setPixel(x, y, shown.pixel(corner + QPoint(x, y)));
                unlike += onScreen.pixel(x, y) != saved.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(unlike, 0) << "pixels the view shows otherwise than they are saved";
        shownPictures.push_back(onScreen);
    }
    EXPECT_TRUE(shownPictures[0] == shownPictures[1]) << "the secret shows through";
}

// What the view shows is what is saved, for every kind of mark, whichever
// way the editor got its picture: made for it (after a region, from the
// processor), or kept and given the next picture (the main window's), and
// whatever the picture's format and scale (a capture has its screen's).
TEST_F(EditorTest, TheViewShowsEveryKindOfMarkAsItIsSaved) {
    const auto withCircle = [](QImage::Format format, double ratio) {
        QImage picture = patterned(360, 260).convertToFormat(format);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(130, 70, 100, 100));
        painter.end();
        picture.setDevicePixelRatio(ratio);
        return picture;
    };
    struct Opening {
        const char* name;
        QImage picture;
        bool kept;  // the window was made for another picture first
    };
    const Opening openings[] = {
        {"made for it", withCircle(QImage::Format_RGB32, 1), false},
        {"kept from the picture before", withCircle(QImage::Format_RGB32, 1), true},
        {"a capture with alpha at scale 2", withCircle(QImage::Format_ARGB32, 2), true},
        {"a capture at scale 2, made for it", withCircle(QImage::Format_ARGB32_Premultiplied, 2), false},
    };
    std::vector<Mark> marks;
    for (const MarkKind kind : {MarkKind::Rectangle, MarkKind::Ellipse, MarkKind::Line, MarkKind::Arrow,
                                MarkKind::Pen, MarkKind::Highlighter, MarkKind::Text, MarkKind::Number,
                                MarkKind::Pixelate, MarkKind::SolidBox, MarkKind::Blur}) {
        Mark mark;
        mark.kind = kind;
        const int i = static_cast<int>(marks.size());
        const int column = i % 4;
        const int row = i / 4;  // four to a row
        mark.box = QRectF(10 + column * 85, 10 + row * 80, 70, 60);
        mark.line = QLineF(mark.box.topLeft(), mark.box.bottomRight());
        mark.points = {mark.box.topLeft(), mark.box.center(), mark.box.bottomRight()};
        mark.text = QStringLiteral("字Ab");
        marks.push_back(mark);
    }
    // The blur over the circle's edge, where a sharp edge shows at once.
    marks.back().box = QRectF(180, 60, 90, 90);
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        if (opening.kept) {
            open(patterned(200, 100));
            m_window->edit(QImage());
            m_picture = opening.picture;
            m_window->edit(m_picture);
        } else {
            open(opening.picture);
        }
        for (const Mark& mark : marks) {
            scene().addMark(mark);
        }
        const QImage shown = presentedView();
        const QImage saved = scene().flattened().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(saved.size(), m_picture.size());
        const QPoint corner = onView(QPointF(0, 0)) * pixelsPerScreenPixel();
        int unlike = 0;
        for (int y = 0; y < saved.height(); ++y) {
            for (int x = 0; x < saved.width(); ++x) {
                const QPoint at = corner + QPoint(x, y);
                if (shown.rect().contains(at) && shown.pixel(at) != saved.pixel(x, y)) {
                    ++unlike;
                }
            }
        }
        EXPECT_EQ(unlike, 0) << "pixels the view shows otherwise than they are saved";
        EXPECT_TRUE(shown.rect().contains(corner + QPoint(269, 149))) << "the blur is in view";
    }
}

// Every control on the bars lies inside the window, whole and apart from
// the others: at the size the editor opens with, at the size a user
// might leave it, and narrower, at either scale.
TEST_F(EditorTest, EveryControlIsReachableAtAnyWidth) {
    open(patterned(600, 300));
    const QWidget* bars = m_window->findChild<QWidget*>(QStringLiteral("标注工具"));
    ASSERT_NE(bars, nullptr);
    std::vector<const QWidget*> controls;
    for (const QWidget* control : bars->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->inherits("QFrame") || control->inherits("QLabel")) {
            controls.push_back(control);
        }
    }
    ASSERT_GE(controls.size(), 30u) << "the tools, the palette and the style's boxes";
    const auto unreachable = [&] {
        QStringList cut;
        std::vector<QRect> taken;
        for (const QWidget* control : controls) {
            const QRect place(control->mapTo(m_window.get(), QPoint(0, 0)), control->size());
            const bool apart = std::none_of(taken.begin(), taken.end(),
                                            [&place](const QRect& other) { return other.intersects(place); });
            if (!control->isVisible() || !m_window->rect().contains(place) || !apart) {
                cut << control->objectName() + QLatin1Char(' ') + control->metaObject()->className();
            }
            taken.push_back(place);
        }
        return cut.join(QStringLiteral(", ")).toStdString();
    };
    const int roomy = m_window->screen()->availableSize().width() * 9 / 10;
    EXPECT_GE(m_window->width(), std::min(bars->sizeHint().width(), roomy))
        << "opens wide enough for one row where the screen allows";
    EXPECT_EQ(unreachable(), "") << "as opened";
    for (const QSize size : {QSize(640, 420), QSize(420, 420)}) {
        m_window->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(unreachable(), "") << size.width() << " x " << size.height();
        EXPECT_GT(view().height(), 100) << "the picture still has room";
    }
}

// The chosen colour's swatch is checked, a colour of the user's own checks
// "更多颜色…", and the chip beside them shows the colour at the width.
TEST_F(EditorTest, TheCurrentColourAndWidthAreShown) {
    open();
    const auto checked = [this] {
        for (const QAction* action : m_window->findChildren<QAction*>()) {
            if (action->isCheckable() && action->isChecked() && !action->objectName().startsWith("tool_")) {
                return action->text();
            }
        }
        return QString();
    };
    const auto chipHas = [this](const QColor& colour) {
        const QImage chip = m_window->findChild<QLabel*>(QStringLiteral("当前样式"))->pixmap().toImage();
        int pixels = 0;
        for (int y = 0; y < chip.height(); ++y) {
            for (int x = 0; x < chip.width(); ++x) {
                pixels += QColor(chip.pixel(x, y)) == colour ? 1 : 0;
            }
        }
        return pixels;
    };
    m_window->findChild<QSpinBox*>(QStringLiteral("粗细"))->setValue(2);
    for (QAction* action : m_window->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("蓝色")) {
            action->trigger();
        }
    }
    EXPECT_EQ(checked(), QStringLiteral("蓝色"));
    const int thin = chipHas(QColor(30, 110, 230));
    EXPECT_GT(thin, 0) << "the chip in the colour";
    m_window->findChild<QSpinBox*>(QStringLiteral("粗细"))->setValue(8);
    EXPECT_GT(chipHas(QColor(30, 110, 230)), thin * 2) << "a wider stroke for a wider width";
    m_dialogs.colourAnswers.push_back(QColor(1, 2, 3));
    for (QAction* action : m_window->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("更多颜色…")) {
            action->trigger();
        }
    }
    EXPECT_EQ(checked(), QStringLiteral("更多颜色…"));
    EXPECT_GT(chipHas(QColor(1, 2, 3)), 0);
}

TEST_F(EditorTest, APictureLargerThanTheViewOpensFittedASmallerOneAtOneToOneFromItsCorner) {
    open(patterned(3840, 2160));
    EXPECT_LT(m_window->zoom(), 1);
    const QRect viewport = view().viewport()->rect();
    for (const QPointF corner : {QPointF(0, 0), QPointF(3840, 2160)}) {
        EXPECT_TRUE(viewport.adjusted(-1, -1, 1, 1).contains(onView(corner)))
            << "the whole picture is in view: " << corner.x();
    }
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("缩放比例"))->text(),
              QStringLiteral("%1%").arg(qRound(m_window->zoom() * 100)));

    // The editor kept for the next picture opens that one as its own size
    // asks, from its top-left corner.
    m_picture = patterned(200, 150);
    m_window->edit(m_picture);
    EXPECT_EQ(m_window->zoom(), 1);
    EXPECT_EQ(onView(QPointF(0, 0)), QPoint(0, 0));
}

TEST_F(EditorTest, ZoomKeepsWholeScreenPixelsPerPicturePixelAndMarksLandWhereTheyAreDrawn) {
    open();
    key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(m_window->zoom(), 2);
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("缩放比例"))->text(), QStringLiteral("200%"));
    view().horizontalScrollBar()->setValue(view().horizontalScrollBar()->minimum());
    view().verticalScrollBar()->setValue(view().verticalScrollBar()->minimum());
    const QImage shown = view().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(101, 77)}) {
        const QPoint block = onView(p) * pixelsPerScreenPixel();
        for (const QPoint part : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
            ASSERT_TRUE(shown.rect().contains(block + part));
            EXPECT_EQ(shown.pixel(block + part), m_picture.pixel(p)) << p.x() << "," << p.y();
        }
    }
    // Drawn at 2:1, the mark is where the mouse went on the picture.
    m_window->chooseTool(EditorTool::Rectangle);
    drag(QPointF(20, 20), QPointF(60, 50));
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_NEAR(scene().marks()[0].box.left(), 20, 1);
    EXPECT_NEAR(scene().marks()[0].box.bottom(), 50, 1);

    key(Qt::Key_Minus, Qt::ControlModifier);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(m_window->zoom(), 1);
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(m_window->zoom(), 1);
    // Ctrl+0 fits; a picture smaller than the view stays at its own size.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(m_window->zoom(), 1);

    // Ctrl and the wheel zoom around the pointer: the picture point under
    // it stays there (where the picture is larger than the view).
    // Four views wide and high: fitted, then larger than the view both ways
    // (the view measured in a window as large as a large picture makes it).
    open(patterned(4000, 4000));
    const QSize room = view().viewport()->size() * pixelsPerScreenPixel();
    open(patterned(room.width() * 4, room.height() * 4));
    const QPointF spot(room.width() * 2.2, room.height() * 1.7);
    const QPoint pointer = onView(spot);
    for (int notch = 0; notch < 2; ++notch) {
        const double before = m_window->zoom();
        QWheelEvent wheel(pointer, view().viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &wheel);
        EXPECT_GT(m_window->zoom(), before);
        EXPECT_NEAR(view().mapToScene(pointer).x(), spot.x(), 2 / m_window->zoom() + 1);
        EXPECT_NEAR(view().mapToScene(pointer).y(), spot.y(), 2 / m_window->zoom() + 1);
    }
    EXPECT_EQ(scene().style().width, MarkStyle().width) << "the wheel with Ctrl leaves the width alone";
}

TEST_F(EditorTest, EachToolMakesItsMarkWhereTheMouseWent) {
    openToType();
    const QPointF from(40, 30);
    const QPointF to(200, 150);
    struct Case {
        EditorTool tool;
        MarkKind kind;
        bool click;  // placed by a click, not drawn by a drag
    };
    const Case cases[] = {
        {EditorTool::Arrow, MarkKind::Arrow, false},
        {EditorTool::Line, MarkKind::Line, false},
        {EditorTool::Rectangle, MarkKind::Rectangle, false},
        {EditorTool::Ellipse, MarkKind::Ellipse, false},
        {EditorTool::Pen, MarkKind::Pen, false},
        {EditorTool::Highlighter, MarkKind::Highlighter, false},
        {EditorTool::Pixelate, MarkKind::Pixelate, false},
        {EditorTool::SolidBox, MarkKind::SolidBox, false},
        {EditorTool::Blur, MarkKind::Blur, false},
        {EditorTool::Text, MarkKind::Text, true},
        {EditorTool::Number, MarkKind::Number, true},
    };
    const double slack = pixelsPerScreenPixel();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        m_window->chooseTool(c.tool);
        const std::size_t before = scene().marks().size();
        if (c.click) {
            click(to);
            if (c.kind == MarkKind::Text) {
                commit(QStringLiteral("第一步"));
            }
        } else {
            drag(from, to);
        }
        ASSERT_EQ(scene().marks().size(), before + 1);
        const Mark mark = scene().marks().back();
        EXPECT_EQ(mark.kind, c.kind);
        if (c.kind == MarkKind::Arrow || c.kind == MarkKind::Line) {
            EXPECT_NEAR(mark.line.p1().x(), from.x(), slack);
            EXPECT_NEAR(mark.line.p2().y(), to.y(), slack);
        } else if (c.click) {
            // Placed at the click: a number centred on it, a text starting there.
            const QPointF anchor = c.kind == MarkKind::Number ? mark.box.center() : mark.box.topLeft();
            EXPECT_NEAR(anchor.x(), to.x(), slack);
            EXPECT_NEAR(anchor.y(), to.y(), slack);
        } else {
            const QRectF frame = markFrame(mark);
            EXPECT_NEAR(frame.left(), from.x(), slack + mark.width);
            EXPECT_NEAR(frame.bottom(), to.y(), slack + mark.width);
        }
    }
    EXPECT_EQ(scene().marks()[9].text, QStringLiteral("第一步"));
    EXPECT_EQ(scene().marks()[10].number, 1);
    EXPECT_EQ(changedOutsideMarks(scene().flattened(), m_picture, scene().marks()), 0);

    // Crop keeps the dragged part; the marks stay where they were on it.
    const QPointF before = scene().marks()[2].box.topLeft();
    m_window->chooseTool(EditorTool::Crop);
    drag(QPointF(20, 10), QPointF(300, 230));
    EXPECT_NEAR(scene().picture().width(), 280, 2 * slack);
    EXPECT_NEAR(scene().marks()[2].box.left(), before.x() - 20, slack);
    EXPECT_EQ(scene().picture().pixel(0, 0), m_picture.pixel(20, 10));
}

TEST_F(EditorTest, AMarkStaysEditableAfterItIsDrawn) {
    open();
    m_window->chooseTool(EditorTool::Rectangle);
    drag(QPointF(40, 40), QPointF(120, 100));
    m_window->chooseTool(EditorTool::Select);
    MarkItem* item = scene().markItems().front();

    click(QPointF(60, 70));
    ASSERT_TRUE(item->isSelected());
    // Moved by dragging it.
    const QRectF start = markFrame(item->sceneMark());
    drag(QPointF(60, 70), QPointF(90, 90));
    EXPECT_NEAR(markFrame(item->sceneMark()).left(), start.left() + 30, pixelsPerScreenPixel());
    // Resized by its bottom-right handle.
    const QRectF moved = markFrame(item->sceneMark());
    drag(moved.bottomRight(), moved.bottomRight() + QPointF(40, 20));
    EXPECT_NEAR(markFrame(item->sceneMark()).width(), moved.width() + 40, 2 * pixelsPerScreenPixel());
    EXPECT_NEAR(markFrame(item->sceneMark()).left(), moved.left(), pixelsPerScreenPixel());
    // Recoloured and thickened from the toolbar while selected.
    MarkStyle style = scene().style();
    style.colour = QColor(0, 0, 255);
    style.width = 9;
    scene().setStyle(style);
    EXPECT_EQ(item->sceneMark().colour, QColor(0, 0, 255));
    EXPECT_EQ(item->sceneMark().width, 9);
    // Nudged by the arrow keys, one pixel and ten.
    const QPointF at = markFrame(item->sceneMark()).topLeft();
    key(Qt::Key_Right);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(markFrame(item->sceneMark()).topLeft(), at + QPointF(1, 10));
    // And deleted.
    key(Qt::Key_Delete);
    EXPECT_TRUE(scene().marks().empty());

    // A text is typed again in place with a double-click.
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_window->chooseTool(EditorTool::Text);
    click(QPointF(60, 150));
    commit(QStringLiteral("旧的"));
    m_window->chooseTool(EditorTool::Select);
    ASSERT_EQ(scene().marks().size(), 1u);
    const QPointF inText = markFrame(scene().marks().back()).center();
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, onView(inText));
    typeKey(Qt::Key_End);
    typeKey(Qt::Key_Backspace);
    typeKey(Qt::Key_Backspace);
    commit(QStringLiteral("新的"));
    typeKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(scene().marks().back().text, QStringLiteral("新的"));
    EXPECT_FALSE(askedForText());
}

// T and a click, then the keys and a Chinese input method type the text
// where it was clicked, on the picture: no dialog asks for it. The editor's
// own keys (T, A, V are tools) are letters of the text while it is typed.
TEST_F(EditorTest, ATextIsTypedInPlaceWithTheKeysAndAChineseInputMethod) {
    openToType();
    m_window->chooseTool(EditorTool::Text);
    const QPointF at(60, 50);
    click(at);
    EXPECT_TRUE(scene().marks().empty()) << "nothing typed, no text yet";
    type(QStringLiteral("Tav"));
    compose(QStringLiteral("zhong"));
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("Tav")) << "what is composed is not typed yet";
    commit(QStringLiteral("中文"));
    const QRectF oneLine = markFrame(scene().marks()[0]);
    typeKey(Qt::Key_Return);
    type(QStringLiteral("2"));
    EXPECT_EQ(scene().tool(), EditorTool::Text) << "a tool's letter changed the tool";
    EXPECT_EQ(scene().history().count(), 0) << "no step while typing";
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("Tav中文\n2"));

    typeKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(scene().history().count(), 1) << "the new text is one step";
    ASSERT_EQ(scene().marks().size(), 1u);
    const Mark mark = scene().marks()[0];
    EXPECT_EQ(mark.kind, MarkKind::Text);
    EXPECT_EQ(mark.text, QStringLiteral("Tav中文\n2"));
    EXPECT_NEAR(mark.box.left(), at.x(), pixelsPerScreenPixel());
    EXPECT_NEAR(mark.box.top(), at.y(), pixelsPerScreenPixel());
    // Two lines, one below the other.
    EXPECT_EQ(markFrame(mark).topLeft(), oneLine.topLeft());
    EXPECT_GT(markFrame(mark).height(), oneLine.height() * 1.5);
    EXPECT_FALSE(askedForText());
    // Done: the keys are the editor's again.
    type(QStringLiteral("x"));
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("Tav中文\n2"));
    scene().undo();
    EXPECT_TRUE(scene().marks().empty());
}

// Every way a text being typed ends: kept as one step, or gone without one.
TEST_F(EditorTest, ATextEndsWithCtrlEnterAClickElsewhereOrAnotherToolAndEscCancelsIt) {
    openToType();
    struct Case {
        const char* what;
        QString typed;
        std::function<void()> end;
        bool kept;
    };
    const Case cases[] = {
        {"Ctrl+Enter", QStringLiteral("ab"), [&] { typeKey(Qt::Key_Return, Qt::ControlModifier); }, true},
        {"Ctrl+Enter on the keypad", QStringLiteral("ab"),
         [&] { typeKey(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier); }, true},
        {"a click elsewhere", QStringLiteral("ab"), [&] { click(QPointF(250, 200)); }, true},
        {"another tool", QStringLiteral("ab"), [&] { m_window->chooseTool(EditorTool::Rectangle); }, true},
        {"Esc", QStringLiteral("ab"), [&] { typeKey(Qt::Key_Escape); }, false},
        {"nothing typed, a click elsewhere", QString(), [&] { click(QPointF(250, 200)); }, false},
        {"typed and rubbed out, Ctrl+Enter", QStringLiteral("a\b"),
         [&] { typeKey(Qt::Key_Return, Qt::ControlModifier); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_window->edit(m_picture);
        m_window->chooseTool(EditorTool::Text);
        click(QPointF(60, 50));
        for (const QChar typed : c.typed) {
            if (typed == QLatin1Char('\b')) {
                typeKey(Qt::Key_Backspace);
            } else {
                type(QString(typed));
            }
        }
        c.end();
        EXPECT_TRUE(m_window->isVisible()) << "Esc cancels the text, not the editor";
        EXPECT_EQ(scene().history().count(), c.kept ? 1 : 0);
        ASSERT_EQ(scene().marks().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(scene().marks()[0].text, c.typed);
        }
        // The typing is over; the click that ended it started no other.
        type(QStringLiteral("zz"));
        EXPECT_EQ(scene().marks().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(scene().history().count(), c.kept ? 1 : 0);
    }
}

// A double-click with the select tool types the text again where it is.
// The editor's keys are the text's meanwhile: Delete, the arrows and
// Ctrl+Z change the words, not the marks or the history. The new words are
// one step; rubbed out, the text is gone, in one step too.
TEST_F(EditorTest, ADoubleClickTypesATextAgainInPlace) {
    openToType();
    Mark words = drawnMark(MarkKind::Text, scene().style(), QPointF(60, 60), QPointF(60, 60));
    words.text = QStringLiteral("旧的字");
    scene().addMark(words);
    m_window->chooseTool(EditorTool::Select);
    const auto doubleClick = [&] {
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, Qt::NoModifier,
                           onView(markFrame(scene().marks()[0]).center()));
    };
    doubleClick();
    typeKey(Qt::Key_Home, Qt::ControlModifier);
    typeKey(Qt::Key_Delete);
    typeKey(Qt::Key_Right);
    commit(QStringLiteral("新"));
    typeKey(Qt::Key_Z, Qt::ControlModifier);
    typeKey(Qt::Key_Right, Qt::ShiftModifier);
    typeKey(Qt::Key_Left);
    type(QStringLiteral("T"));
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("的新T字"));
    EXPECT_EQ(scene().marks()[0].box, words.box) << "the arrows moved the mark";
    EXPECT_EQ(scene().history().count(), 1);
    EXPECT_EQ(scene().tool(), EditorTool::Select);
    typeKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(scene().history().count(), 2);
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("的新T字"));
    scene().undo();
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("旧的字"));

    doubleClick();
    typeKey(Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) {
        typeKey(Qt::Key_Backspace);
    }
    EXPECT_TRUE(scene().marks().empty()) << "an emptied text shows nothing";
    typeKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(scene().marks().empty());
    EXPECT_EQ(scene().history().count(), 2);
    scene().undo();
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_EQ(scene().marks()[0].text, QStringLiteral("旧的字"));
    EXPECT_FALSE(askedForText());
}

// While a text is typed, the view shows it where and as the saved picture
// will have it, in the style chosen (here a larger font on a box): the
// pixels differ only in a thin upright caret. What an input method still
// composes is shown but never saved. Typed again in place, the old words
// show nowhere.
TEST_F(EditorTest, WhatIsTypedShowsWhereAndAsItIsSaved) {
    openToType();
    // The text tool's style: each tool has its own.
    m_window->chooseTool(EditorTool::Text);
    MarkStyle style = scene().style();
    style.fontSize = 30;
    style.backdrop = TextBackdrop::Box;
    style.colour = QColor(30, 110, 230);
    scene().setStyle(style);
    const double ratio = pixelsPerScreenPixel();
    // The pixels the view shows otherwise than saved, as a rectangle in
    // picture pixels, or an empty one.
    const auto shownOtherwise = [&] {
        const QImage shown = presentedView();
        const QImage saved = scene().flattened().convertToFormat(QImage::Format_RGB32);
        const QPoint corner = onView(QPointF(0, 0)) * ratio;
        QRect unlike;
        for (int y = 0; y < saved.height(); ++y) {
            for (int x = 0; x < saved.width(); ++x) {
                const QPoint at = corner + QPoint(x, y);
                if (shown.rect().contains(at) && shown.pixel(at) != saved.pixel(x, y)) {
                    unlike |= QRect(x, y, 1, 1);
                }
            }
        }
        return unlike;
    };
    const auto expectOnlyACaret = [&](const QRectF& lastLine) {
        ASSERT_EQ(scene().marks().size(), 1u);
        const QRect unlike = shownOtherwise();
        EXPECT_FALSE(unlike.isEmpty()) << "no caret";
        EXPECT_LE(unlike.width(), 3 * ratio + 2) << "more than a caret differs";
        EXPECT_TRUE(lastLine.adjusted(-2, -2, 2, 2).contains(QRectF(unlike)))
            << "the caret is not on the last line";
    };
    click(QPointF(40, 40));
    type(QStringLiteral("Ab"));
    commit(QStringLiteral("字"));
    typeKey(Qt::Key_Return);
    type(QStringLiteral("cd"));
    ASSERT_EQ(scene().marks().size(), 1u);
    const Mark typed = scene().marks()[0];
    EXPECT_EQ(typed.fontSize, 30);
    EXPECT_EQ(typed.backdrop, TextBackdrop::Box);
    const QRectF frame = markFrame(typed);
    const QRectF lastLine(frame.left(), frame.center().y(), frame.width(), frame.height() / 2);
    const QImage whileTyping = scene().flattened();
    EXPECT_EQ(changedOutsideMarks(whileTyping, m_picture, scene().marks()), 0);
    EXPECT_NE(whileTyping.pixel(frame.toRect().topLeft() + QPoint(1, 1)),
              m_picture.pixel(frame.toRect().topLeft() + QPoint(1, 1)))
        << "the box is drawn";
    expectOnlyACaret(lastLine);

    compose(QStringLiteral("zhong"));
    EXPECT_EQ(scene().flattened(), whileTyping) << "what is composed is saved";
    EXPECT_GT(shownOtherwise().width(), 3 * ratio + 2) << "what is composed is not shown";
    compose(QString());

    typeKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(scene().flattened(), whileTyping) << "saved otherwise than shown while typing";
    EXPECT_TRUE(shownOtherwise().isEmpty()) << "the caret stays";

    // Typed again: shorter words, where the old ones were.
    m_window->chooseTool(EditorTool::Select);
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, onView(frame.center()));
    typeKey(Qt::Key_End, Qt::ControlModifier);
    typeKey(Qt::Key_Backspace);
    expectOnlyACaret(lastLine);
}

// A text holds at most 10,000 characters, as the message says: what would
// make it longer is left out, typed, pasted or from an input method, and
// the user is told; what fits still goes in.
TEST_F(EditorTest, ATextLongerThanTenThousandCharactersIsRefusedWithAMessage) {
    openToType();
    // Lines of 50, as a long paste has them.
    const auto lines = [](int characters) {
        QString text;
        for (int i = 0; i < characters; ++i) {
            text += i % 50 == 49 ? QChar(u'\n') : QChar(u'字');
        }
        return text;
    };
    const auto told = [&] {
        return std::count_if(
            m_dialogs.calls.begin(), m_dialogs.calls.end(), [](const ScriptedDialogs::Call& call) {
                return call.kind == ScriptedDialogs::Kind::Information &&
                       call.title == QStringLiteral("文字") && call.text.contains(QStringLiteral("10000"));
            });
    };
    const auto length = [&] { return scene().marks().empty() ? 0 : scene().marks()[0].text.size(); };
    m_window->chooseTool(EditorTool::Text);
    click(QPointF(10, 10));
    QGuiApplication::clipboard()->setText(lines(9999));
    typeKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(length(), 9999);
    type(QStringLiteral("a"));
    EXPECT_EQ(length(), 10000);
    EXPECT_EQ(told(), 0);
    type(QStringLiteral("b"));
    EXPECT_EQ(told(), 1);
    commit(QStringLiteral("中"));
    EXPECT_EQ(told(), 2);
    typeKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(told(), 3);
    EXPECT_EQ(length(), 10000);
    typeKey(Qt::Key_Backspace);
    commit(QStringLiteral("中"));
    EXPECT_EQ(told(), 3);
    typeKey(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_EQ(scene().marks()[0].text, lines(9999) + QStringLiteral("中"));
    EXPECT_EQ(scene().history().count(), 1);
}

TEST_F(EditorTest, UndoAndRedoWalkALongMixedHistoryBackToThePictureAndForward) {
    open();
    std::vector<QImage> states{scene().flattened()};
    const auto step = [&] { states.push_back(scene().flattened()); };
    Mark arrow;
    arrow.kind = MarkKind::Arrow;
    arrow.line = QLineF(10, 10, 150, 90);
    scene().addMark(arrow);
    step();
    Mark box;
    box.kind = MarkKind::Pixelate;
    box.box = QRectF(100, 60, 80, 50);
    scene().addMark(box);
    step();
    Mark number;
    number.kind = MarkKind::Number;
    number.box = QRectF(200, 40, 30, 30);
    scene().addMark(number);
    step();
    scene().addMark(number);
    step();
    for (MarkItem* item : scene().markItems()) {
        item->setSelected(item->sceneMark().kind == MarkKind::Arrow);
    }
    scene().nudgeSelection(QPointF(5, 5));
    step();
    MarkStyle style = scene().style();
    style.colour = Qt::green;
    scene().setStyle(style);
    step();
    scene().bringSelectionToFront();
    step();
    scene().copySelection();
    scene().paste();
    step();
    scene().crop(QRect(5, 5, 300, 200));
    step();
    scene().clearSelection();
    scene().markItems()[2]->setSelected(true);  // the first number
    scene().deleteSelection();
    step();
    ASSERT_EQ(scene().history().count(), static_cast<int>(states.size()) - 1);

    for (int i = static_cast<int>(states.size()) - 2; i >= 0; --i) {
        scene().history().undo();
        ASSERT_EQ(scene().flattened(), states[static_cast<std::size_t>(i)]) << "after undoing to step " << i;
    }
    EXPECT_EQ(scene().flattened(), m_picture);
    for (std::size_t i = 1; i < states.size(); ++i) {
        scene().history().redo();
        ASSERT_EQ(scene().flattened(), states[i]) << "after redoing step " << i;
    }
}

TEST_F(EditorTest, MovesOfTheSameMarksAreOneStepAndNumbersCloseRanks) {
    open();
    m_window->chooseTool(EditorTool::Number);
    for (const QPointF at : {QPointF(40, 40), QPointF(100, 40), QPointF(160, 40)}) {
        click(at);
    }
    const auto numbers = [&] {
        std::vector<int> result;
        for (const Mark& mark : scene().marks()) {
            result.push_back(mark.number);
        }
        return result;
    };
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    m_window->chooseTool(EditorTool::Select);
    scene().markItems()[1]->setSelected(true);
    const QPointF placed = scene().marks()[1].box.topLeft();
    const int steps = scene().history().count();
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Left);
    }
    EXPECT_EQ(scene().history().count(), steps + 1);
    key(Qt::Key_Delete);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    // The button says 撤消, as the picture processor does, and does what
    // Ctrl+Z does.
    for (const QAction* action : m_window->findChildren<QAction*>()) {
        EXPECT_FALSE(action->text().contains(QStringLiteral("撤销"))) << action->text().toStdString();
    }
    QAction* undo = m_window->findChild<QAction*>(QStringLiteral("撤消"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("撤消"));
    undo->trigger();
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    key(Qt::Key_Z, Qt::ControlModifier);  // the five nudges at once
    EXPECT_EQ(scene().marks()[1].box.topLeft(), placed);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(scene().marks()[1].box.topLeft(), placed - QPointF(5, 0));
    // A band dragged over empty picture around all three selects them.
    scene().clearSelection();
    drag(QPointF(5, 5), QPointF(200, 80));
    EXPECT_EQ(scene().selectedMarks().size(), 3u);
    key(Qt::Key_Delete);
    EXPECT_TRUE(scene().marks().empty());
}

TEST_F(EditorTest, EscLeavesTheToolThenTheEditorAskingWhenMarksWouldBeLost) {
    open();
    m_window->chooseTool(EditorTool::Rectangle);
    drag(QPointF(10, 10), QPointF(60, 60));
    key(Qt::Key_Escape);
    EXPECT_EQ(scene().tool(), EditorTool::Select);
    EXPECT_TRUE(m_window->isVisible());
    m_dialogs.questionAnswers.push_back(false);  // keep them
    key(Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_EQ(m_dialogs.calls.back().kind, ScriptedDialogs::Kind::Question);
    // Copied, the marks are used: no question any more.
    m_window->copyPicture();
    const std::size_t asked = m_dialogs.calls.size();
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_dialogs.calls.size(), asked);
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              scene().flattened());
}

TEST_F(EditorTest, FinishingGivesTheMarkedPictureAndSavingWritesIt) {
    open();
    m_window->chooseTool(EditorTool::SolidBox);
    drag(QPointF(20, 20), QPointF(80, 70));
    const QString file = m_dir.filePath(QStringLiteral("marked.png"));
    m_dialogs.chooseFile(file);
    m_window->findChild<QPushButton*>(QStringLiteral("另存为"))->click();
    const QImage saved(file);
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), scene().flattened());
    EXPECT_NE(saved.convertToFormat(QImage::Format_RGB32), m_picture);

    m_window->findChild<QPushButton*>(QStringLiteral("完成"))->click();
    EXPECT_EQ(m_window->result(), scene().flattened());
    EXPECT_EQ(m_window->result().pixel(50, 45), scene().style().colour.rgb());
}

// Each tool draws in its own colour and width: a wide pen leaves the
// numbers readable; the highlighter starts wide and yellow; a text's size
// fits the picture until the user picks one. Kept for the next editor.
TEST_F(EditorTest, F1OrAQuestionMarkShowsEveryToolsKeyOverThePictureAndEscPutsItAway) {
    open();
    const QLabel* help = m_window->findChild<QLabel*>(QStringLiteral("快捷键说明"));
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isVisible());
    // The second time in a small editor: the keys in more columns.
    for (const int opening : {int(Qt::Key_F1), int(Qt::Key_Question)}) {
        if (opening == Qt::Key_Question) {
            m_window->resize(600, 330);
            QApplication::processEvents();
        }
        key(opening);
        ASSERT_TRUE(help->isVisible());
        for (const EditorTool tool :
             {EditorTool::Arrow, EditorTool::Text, EditorTool::Blur, EditorTool::Crop}) {
            const QString keyName = m_window->toolAction(tool)->shortcut().toString();
            EXPECT_TRUE(help->text().contains(QStringLiteral("<b>%1</b>").arg(keyName)))
                << keyName.toStdString();
        }
        EXPECT_TRUE(help->text().contains(QStringLiteral("Ctrl+0")));
        EXPECT_TRUE(m_window->rect().contains(help->geometry())) << "over the editor";
        EXPECT_GE(help->height(), help->sizeHint().height()) << "every line in sight";
        // Esc puts the help away, and only that: the editor stays.
        key(Qt::Key_Escape);
        EXPECT_FALSE(help->isVisible());
        EXPECT_TRUE(m_window->isVisible());
    }
}

TEST_F(EditorTest, EachToolKeepsItsOwnColourAndWidth) {
    open(patterned(1920, 1080));
    auto* width = m_window->findChild<QSpinBox*>(QStringLiteral("粗细"));
    m_window->chooseTool(EditorTool::Pen);
    width->setValue(15);
    m_window->chooseTool(EditorTool::Number);
    EXPECT_EQ(width->value(), 3) << "the bar shows the tool's own width";
    click(QPointF(300, 300));
    ASSERT_EQ(scene().marks().size(), 1u);
    EXPECT_LT(scene().marks()[0].box.width(), 40) << "not a circle the pen's width blew up";
    m_window->chooseTool(EditorTool::Highlighter);
    drag(QPointF(100, 100), QPointF(400, 100));
    ASSERT_EQ(scene().marks().size(), 2u);
    EXPECT_EQ(scene().marks()[1].colour, QColor(255, 220, 0));
    EXPECT_GE(scene().marks()[1].width, 12) << "wide enough to cover a line of text";
    m_window->chooseTool(EditorTool::Text);
    EXPECT_EQ(scene().style().fontSize, 27) << "a fortieth of the picture's height";
    m_window->chooseTool(EditorTool::Pen);
    EXPECT_EQ(scene().style().width, 15);
    m_window->findChild<QPushButton*>(QStringLiteral("完成"))->click();

    open(patterned(320, 240));
    m_window->chooseTool(EditorTool::Pen);
    EXPECT_EQ(scene().style().width, 15) << "remembered";
    m_window->chooseTool(EditorTool::Text);
    EXPECT_EQ(scene().style().fontSize, 14) << "fits the smaller picture: no size was chosen";
}

TEST_F(EditorTest, TheLastToolColourAndWidthAreRememberedOnlyWhenTheyChange) {
    open();
    m_window->findChild<QPushButton*>(QStringLiteral("完成"))->click();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(configFilePath(m_places))));

    open();
    m_window->chooseTool(EditorTool::Arrow);
    m_dialogs.colourAnswers.push_back(QColor(0x12, 0x34, 0x56));
    for (QAction* action : m_window->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("更多颜色…")) {
            action->trigger();
        }
    }
    m_window->findChild<QPushButton*>(QStringLiteral("完成"))->click();
    // Only the arrow's colour changed: only that written.
    EXPECT_EQ(readConfig(), "[Annotate]\nTool=arrow\nArrowColour=#123456\n");

    open();
    EXPECT_EQ(scene().tool(), EditorTool::Arrow);
    EXPECT_EQ(scene().style().colour, QColor(0x12, 0x34, 0x56));
}

TEST(PinWindowTest, StaysOnTopMovesZoomsWithTheWheelAndClosesWithEsc) {
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    ScriptedDialogs dialogs;
    ToolkitClipboard clipboard;
    const QImage picture = patterned(200, 100);
    QPointer<PinWindow> pinned = new PinWindow(picture, dialogs, clipboard, places);
    pinned->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
    EXPECT_TRUE(pinned->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(pinned->windowFlags() & Qt::FramelessWindowHint);
    const QSize first = pinned->size();
    EXPECT_EQ(first, (QSizeF(picture.size()) / pinned->devicePixelRatioF()).toSize());
    QWheelEvent wheel(QPointF(10, 10), pinned->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pinned, &wheel);
    EXPECT_GT(pinned->width(), first.width());
    // Dragged anywhere on it, it follows the pointer.
    const QPoint at = pinned->pos();
    QTest::mousePress(pinned, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(pinned, QPoint(40, 30));
    QTest::mouseRelease(pinned, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(pinned->pos(), at + QPoint(30, 20));
    QTest::keyClick(pinned, Qt::Key_Escape);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pinned.isNull());
}

}  // namespace
}  // namespace pixvane
