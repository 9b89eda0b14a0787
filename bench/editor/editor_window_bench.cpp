// The editor's window on a 3840 x 2160 picture, on Qt's offscreen platform:
// opening it beside the main window's viewer showing the same picture, the
// repaint after each mouse move while a rectangle or an arrow is dragged
// out, and the memory a history of 200 steps adds. All in one run; see
// README.md. `editor_window_bench text` measures only a long text mark
// instead: adding it, selecting it with a click and nudging it, each until
// the view is painted again, and the memory that takes.

#include "editor/annotation_scene.h"
#include "editor/bench_pictures.h"
#include "editor/editor_window.h"
#include "editor/mark_item.h"
#include "editor/window_bench_support.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "support/places.h"
#include "widgets/picture_viewer.h"

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace pixvane {
namespace {

// Everything that was asked to be painted, painted.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

constexpr QSize kWindow(1280, 800);

double viewerShows(const QImage& picture) {
    QWidget window;
    window.resize(kWindow);
    PictureViewer viewer(PictureViewer::Options{}, &window);
    viewer.setArea(QRect(QPoint(0, 0), kWindow));
    window.show();
    settle();
    const auto start = BenchClock::now();
    viewer.showPicture(picture);
    viewer.updateScrollRanges();
    window.repaint();
    settle();
    return millisecondsSince(start);
}

// What the windows copy to; nothing is copied while measuring.
ToolkitClipboard& theClipboard() {
    static ToolkitClipboard clipboard;
    return clipboard;
}

// The first time: the window is built.
double editorOpens(const QImage& picture, Dialogs& dialogs, const ProgramPlaces& places) {
    const auto start = BenchClock::now();
    EditorWindow editor(picture, dialogs, theClipboard(), places);
    editor.resize(kWindow);
    editor.show();
    editor.repaint();
    settle();
    return millisecondsSince(start);
}

// Every time after: the window the main window keeps, on a new picture.
double editorOpensAgain(EditorWindow& editor, const QImage& picture) {
    editor.hide();
    editor.edit(QImage());
    settle();
    const auto start = BenchClock::now();
    editor.edit(picture);
    editor.show();
    editor.repaint();
    settle();
    return millisecondsSince(start);
}

void send(QWidget* to, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Milliseconds from each mouse move to the view painted again, while a mark
// of `tool` is dragged out across the view.
std::vector<double> dragRepaints(const QImage& picture, Dialogs& dialogs, const ProgramPlaces& places,
                                 EditorTool tool) {
    EditorWindow editor(picture, dialogs, theClipboard(), places);
    editor.resize(kWindow);
    editor.show();
    settle();
    editor.chooseTool(tool);
    QWidget* viewport = editor.view().viewport();
    send(viewport, QEvent::MouseButtonPress, QPoint(50, 50));
    settle();
    std::vector<double> times;
    for (int i = 1; i <= 200; ++i) {
        const auto start = BenchClock::now();
        send(viewport, QEvent::MouseMove, QPoint(50 + i * 5, 50 + i * 3));
        settle();
        times.push_back(millisecondsSince(start));
    }
    send(viewport, QEvent::MouseButtonRelease, QPoint(1050, 650));
    return times;
}

// Milliseconds from each zoom step (in, then out, around the fitted scale
// and up to 2:1) to the view painted again.
std::vector<double> zoomRepaints(const QImage& picture, Dialogs& dialogs, const ProgramPlaces& places) {
    EditorWindow editor(picture, dialogs, theClipboard(), places);
    editor.resize(kWindow);
    editor.show();
    settle();
    std::vector<double> times;
    for (int round = 0; round < 10; ++round) {
        for (const bool in : {true, true, true, false, false, false}) {
            const auto start = BenchClock::now();
            if (in) {
                editor.zoomIn();
            } else {
                editor.zoomOut();
            }
            editor.view().viewport()->repaint();
            settle();
            times.push_back(millisecondsSince(start));
        }
    }
    return times;
}

// Milliseconds from each character typed in place (a text started with a
// click in the middle of the view) to the view painted again; and how many
// characters the text holds at the end, to show that they arrived.
std::pair<std::vector<double>, qsizetype> typingRepaints(const QImage& picture, Dialogs& dialogs,
                                                         const ProgramPlaces& places, bool oneToOne) {
    EditorWindow editor(picture, dialogs, theClipboard(), places);
    editor.resize(kWindow);
    editor.show();
    editor.activateWindow();
    settle();
    if (oneToOne) {
        editor.zoomToActualSize();
    }
    editor.chooseTool(EditorTool::Text);
    QWidget* viewport = editor.view().viewport();
    const QPoint middle = viewport->rect().center();
    send(viewport, QEvent::MouseButtonPress, middle);
    send(viewport, QEvent::MouseButtonRelease, middle);
    settle();
    std::vector<double> times;
    const QString typed = QStringLiteral("Pixvane 标注文字 typed in place, 一个字一个字地输入。");
    for (int i = 0; i < 100; ++i) {
        const QString character = typed.mid(i % typed.size(), 1);
        const auto start = BenchClock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QApplication::sendEvent(&editor.view(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
        QApplication::sendEvent(&editor.view(), &release);
        settle();
        times.push_back(millisecondsSince(start));
    }
    const std::vector<Mark> marks = editor.scene().marks();
    return {times, marks.empty() ? 0 : marks.back().text.size()};
}

// Bytes a history of 200 steps adds: marks of every kind, moves of
// different marks (so that none merge), and style changes.
double historyMegabytes(const QImage& picture, Dialogs& dialogs, const ProgramPlaces& places) {
    EditorWindow editor(picture, dialogs, theClipboard(), places);
    AnnotationScene& scene = editor.scene();
    settle();
    const std::size_t before = heapInUse();
    const MarkKind kinds[] = {
        MarkKind::Rectangle, MarkKind::Ellipse,  MarkKind::Arrow,    MarkKind::Line, MarkKind::Pen,
        MarkKind::Number,    MarkKind::Pixelate, MarkKind::SolidBox, MarkKind::Blur, MarkKind::Highlighter};
    for (int i = 0; i < 100; ++i) {
        Mark mark;
        mark.kind = kinds[i % 10];
        const double x = 100 + (i % 10) * 350;
        const double y = 100 + (i / 10) * 200;
        mark.box = QRectF(x, y, 300, 150);
        mark.line = QLineF(x, y, x + 300, y + 150);
        for (int p = 0; p < 50; ++p) {
            mark.points.emplace_back(x + p * 6, y + (p % 7) * 20);
        }
        scene.addMark(mark);
    }
    for (int i = 0; i < 100; ++i) {
        scene.clearSelection();
        scene.markItems()[static_cast<std::size_t>(i)]->setSelected(true);
        if (i % 2 == 0) {
            scene.nudgeSelection(QPointF(3, 2));
        } else {
            MarkStyle style = scene.style();
            style.width = 1 + i % 20;
            style.colour = QColor::fromHsv((i * 37) % 360, 200, 220);
            scene.setStyle(style);
        }
    }
    settle();
    const std::size_t after = heapInUse();
    std::printf("  (history holds %d steps)\n", scene.history().count());
    return static_cast<double>(after - before) / (1024.0 * 1024.0);
}

double peakMegabytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A text mark of `characters` characters on a 1920 x 1080 picture: added,
// selected with a click, nudged with the arrow key's step, each measured
// until the view has painted it.
void longTextMark(int characters, Dialogs& dialogs, const ProgramPlaces& places) {
    QImage picture = fourK().copy(0, 0, 1920, 1080);
    EditorWindow editor(picture, dialogs, theClipboard(), places);
    editor.resize(kWindow);
    editor.show();
    settle();
    AnnotationScene& scene = editor.scene();
    const std::size_t heapBefore = heapInUse();
    Mark mark;
    mark.kind = MarkKind::Text;
    mark.box = QRectF(40, 40, 1, 1);
    mark.text = longText(characters);

    auto start = BenchClock::now();
    scene.addMark(mark);
    editor.repaint();
    settle();
    const double add = millisecondsSince(start);
    if (scene.markItems().empty()) {
        std::printf("  %6d characters: refused\n", characters);
        return;
    }
    QWidget* viewport = editor.view().viewport();
    const QPoint inText = editor.view().mapFromScene(QPointF(50, 50));
    start = BenchClock::now();
    send(viewport, QEvent::MouseButtonPress, inText);
    send(viewport, QEvent::MouseButtonRelease, inText);
    editor.repaint();
    settle();
    const double select = millisecondsSince(start);
    start = BenchClock::now();
    scene.nudgeSelection(QPointF(1, 0));
    editor.repaint();
    settle();
    const double nudge = millisecondsSince(start);
    std::printf(
        "  %6d characters: add %9.1f ms, select %9.1f ms, nudge %9.1f ms (selected: %s); heap +%.1f MB, "
        "peak %.0f MB\n",
        characters, add, select, nudge, scene.selectedMarks().empty() ? "no" : "yes",
        static_cast<double>(heapInUse() - heapBefore) / (1024.0 * 1024.0), peakMegabytes());
}

}  // namespace
}  // namespace pixvane

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace pixvane;
    NoDialogs dialogs;
    QTemporaryDir folder;
    const ProgramPlaces places = placesBeside(folder.path());
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        std::printf("a text mark on a 1920 x 1080 picture, window 1280 x 800, one run each\n");
        // The longest last: the peak only grows.
        for (const int characters : {1000, 10000, 100000}) {
            longTextMark(characters, dialogs, places);
        }
        return 0;
    }
    const QImage picture = fourK();

    std::vector<double> viewer;
    std::vector<double> first;
    std::vector<double> again;
    EditorWindow kept(QImage(), dialogs, theClipboard(), places);
    kept.resize(kWindow);
    for (int i = 0; i < 11; ++i) {
        viewer.push_back(viewerShows(picture));
        first.push_back(editorOpens(picture, dialogs, places));
        again.push_back(editorOpensAgain(kept, picture));
    }
    std::printf("3840 x 2160 picture, window 1280 x 800, medians of 11 runs each, interleaved\n");
    std::printf("  viewer shows it               %7.2f ms\n", median(viewer));
    std::printf("  editor opens on it, built     %7.2f ms   (%.2f x the viewer)\n", median(first),
                median(first) / median(viewer));
    std::printf("  editor opens on it, kept      %7.2f ms   (%.2f x the viewer; target <= 2)\n",
                median(again), median(again) / median(viewer));
    for (const auto& [tool, name] :
         {std::pair{EditorTool::Rectangle, "rectangle"}, std::pair{EditorTool::Arrow, "arrow"}}) {
        const std::vector<double> times = dragRepaints(picture, dialogs, places, tool);
        std::printf(
            "  dragging a %-9s  median %5.2f ms per mouse move, slowest %5.2f ms (target median <= 4)\n",
            name, median(times), *std::max_element(times.begin(), times.end()));
    }
    const std::vector<double> zooms = zoomRepaints(picture, dialogs, places);
    std::printf("  zooming in and out          median %5.2f ms per step, slowest %5.2f ms (target <= 8)\n",
                median(zooms), *std::max_element(zooms.begin(), zooms.end()));
    for (const bool oneToOne : {false, true}) {
        const auto [typing, typedCharacters] = typingRepaints(picture, dialogs, places, oneToOne);
        std::printf(
            "  typing in place, %-6s    median %5.2f ms per character, slowest %5.2f ms (target <= 4; "
            "%lld characters arrived)\n",
            oneToOne ? "1:1" : "fitted", median(typing), *std::max_element(typing.begin(), typing.end()),
            static_cast<long long>(typedCharacters));
    }
    std::printf("  200-step history adds %.2f MB (target < 50)\n",
                historyMegabytes(picture, dialogs, places));
    return 0;
}
