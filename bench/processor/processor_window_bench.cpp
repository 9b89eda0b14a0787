// The processor's edits end to end inside its window on a 1920 x 1080
// picture: what a user waits for after OK, the negative, a quarter-turn, a
// slider move and opening a PNG, each beside a memcpy of the picture measured
// in the same run, and the split of an edit between the kernel and the
// picture conversions around it. See README.md.

#include "bridge/picture_image.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "processor/core/pixel_adjustments.h"
#include "processor/windows/adjust_dialog.h"
#include "processor/windows/processor_window.h"
#include "widgets/drawing_board.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace pixvane {
namespace {

using Clock = std::chrono::steady_clock;

// Answers every file dialog with one path and says nothing.
class FixedDialogs : public Dialogs {
  public:
    // What openFile returns; it is set to each PNG before that PNG's Open timing.
    QString path;
    std::optional<FileChoice> openFile(QWidget*, const FileDialogRequest&) override {
        // Always returns the fixed path with choice 0, so Open never waits on a dialog.
        return FileChoice{path, 0};
    }
    std::optional<FileChoice> saveFile(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> browseFolder(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    // Every question is answered no.
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    void information(QWidget*, const QString&, const QString& text) override {
        // Printed to standard error so a refused edit or file shows in the output.
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        information(parent, title, text);
    }
    std::optional<QString> askText(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QColor> chooseColour(QWidget*, const QColor&) override { return std::nullopt; }
};

// Median milliseconds of `runs` calls.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QImage photoLike(int width, int height) {
    // Fixed seed 7. Noise from -24 to 23 is added to red, subtracted from green and added at half
    // strength to blue, and each result is clamped.
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random() % 48) - 24;
            line[x] = qRgb(std::clamp(x * 255 / width + noise, 0, 255),
                           std::clamp(y * 255 / height - noise, 0, 255),
                           std::clamp(((x + y) & 255) + noise / 2, 0, 255));
        }
    }
    return image;
}

QImage desktopLike(const QImage& photo) {
    // Always 1920 x 1080. The photo's top-left 700 x 500 is copied, so `photo` must be at least
    // that size.
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    QPainter p(&image);
    p.fillRect(0, 0, 1920, 40, QColor(50, 60, 80));
    p.fillRect(100, 100, 900, 800, Qt::white);
    p.setPen(Qt::black);
    for (int line = 0; line < 38; ++line) {
        p.drawText(120, 130 + line * 20,
                   QStringLiteral("%1  the quick brown fox jumps over the lazy dog 0123456789").arg(line));
    }
    p.drawImage(QRect(1100, 150, 700, 500), photo, QRect(0, 0, 700, 500));
    p.end();
    return image;
}

void report(const char* what, double ms, double memcpyMs) {
    // The ratio to the memcpy median: 12 ms against 1.5 ms prints 8.0 x.
    std::printf("%-44s %8.2f ms  %6.1f x memcpy\n", what, ms, ms / memcpyMs);
}

int run() {
    constexpr int kRuns = 31;
    const QImage picture = photoLike(1920, 1080);
    // The baseline copies the 24-bit form, the size the kernels work on, not the RGB32 image.
    const PictureBytes bytes = imageToPicture(picture);
    std::vector<std::uint8_t> copy(bytes.size());
    const double memcpyMs = medianMs(kRuns, [&] {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Changing one byte of the copy on each run gives its contents a use, so the copy cannot
        // be dropped; the change undoes itself every second run.
        copy[bytes.size() / 2] ^= 1;
    });
    std::printf("1920 x 1080, median of %d runs; memcpy of the 24-bit picture (%.1f MB): %.3f ms\n", kRuns,
                static_cast<double>(bytes.size()) / 1e6, memcpyMs);

    FixedDialogs dialogs;
    ToolkitClipboard clipboard;
    QTemporaryDir dir;
    ProcessorWindow window(picture, dialogs, clipboard, placesBesideProgram(dir.path().toStdString()),
                           nullptr);
    window.show();
    // Lets the window show and lay itself out before anything is timed.
    QApplication::processEvents();

    std::printf("\nend to end in the window (snapshot, kernel, drawing back, undo pictures):\n");
    struct Slider {
        const char* what;
        AdjustMode mode;
        // The object name of the dialog's slider, which findChild looks up by exact match.
        const char* slider;
    };
    const Slider sliders[] = {
        {"OK saturation +30", AdjustMode::Saturation, "饱和度滑块条"},
        {"OK brightness +30", AdjustMode::Brightness, "亮度滑块条"},
        {"OK contrast +30", AdjustMode::Contrast, "对比度滑块条"},
        {"OK red +30", AdjustMode::Red, "红色滑块条"},
    };
    for (const Slider& s : sliders) {
        AdjustDialog dialog(window.board().content(), s.mode, &window);
        // Set once before timing. Each of the 31 runs then applies the same edit to whatever
        // picture the previous run left, so the edits compound.
        dialog.findChild<QSlider*>(QString::fromUtf8(s.slider))->setValue(130);
        report(s.what, medianMs(kRuns, [&] { window.applyEdit(dialog.edit()); }), memcpyMs);
    }
    // Goes through the toolbar, as a click would, rather than through applyEdit.
    report("negative", medianMs(kRuns, [&] { window.onToolbarClick(ProcessorWindow::Negative); }), memcpyMs);
    {
        AdjustDialog dialog(window.board().content(), AdjustMode::Rotate, &window);
        // Picks the clockwise turn before timing. The 31 turns alternate the picture between
        // landscape and portrait, so it ends rotated.
        dialog.findChild<QToolButton*>(QStringLiteral("顺时针旋转按钮"))->click();
        report("OK quarter-turn clockwise", medianMs(kRuns, [&] { window.applyEdit(dialog.edit()); }),
               memcpyMs);
    }
    // Each run undoes the last edit and then redoes it, leaving the window as it found it; halving
    // the median gives the cost of one step.
    report("undo",
           medianMs(kRuns,
                    [&] {
                        window.onToolbarClick(ProcessorWindow::Undo);
                        window.onToolbarClick(ProcessorWindow::Redo);
                    }) /
               2,
           memcpyMs);
    {
        AdjustDialog dialog(window.board().content(), AdjustMode::Saturation, &window);
        auto* slider = dialog.findChild<QSlider*>(QStringLiteral("饱和度滑块条"));
        int position = 130;
        // XOR with 1 alternates 131 and 130, so every call changes the value. Setting a slider to
        // its current value would emit no change.
        std::printf("%-44s %8.3f ms\n", "slider move to an updated after-preview",
                    medianMs(kRuns, [&] { slider->setValue(position ^= 1); }));
    }
    // A photograph-like picture (noise everywhere) and a desktop-like one
    // (flat panels, text and one photograph), both as Qt saves them.
    const QImage desktop = desktopLike(picture);
    for (const auto& [name, image] : {std::pair{"photo", picture}, std::pair{"desktop", desktop}}) {
        const QString png = dir.filePath(QStringLiteral("%1.png").arg(QString::fromUtf8(name)));
        // Each picture is saved once, outside the timing.
        image.save(png, "PNG");
        // The fixed dialogs hand this path to Open.
        dialogs.path = png;
        const QByteArray label = QStringLiteral("open a 1080p PNG (%1, %2 MB)")
                                     .arg(QString::fromUtf8(name))
                                     .arg(static_cast<double>(QFileInfo(png).size()) / 1e6, 0, 'f', 1)
                                     .toUtf8();
        report(label.constData(), medianMs(11, [&] { window.onToolbarClick(ProcessorWindow::Open); }),
               memcpyMs);
        // A new reader on each run, so every run opens and decodes the file from the start.
        report("  of which decoding alone (QImageReader)", medianMs(11, [&] { QImageReader(png).read(); }),
               memcpyMs);
    }

    std::printf("\nthe parts of one edit:\n");
    DrawingBoard& board = window.board();
    // Resets the board to the original picture at full size, since the rotations and opens above
    // changed it.
    board.resize(1920, 1080);
    board.drawPicture(picture, 0, 0);
    PictureBytes snapshot;
    // `snapshot` feeds both kernels below, so this must run first.
    report("board snapshot (RGB32 -> 24-bit BMP)", medianMs(kRuns, [&] { snapshot = board.BoardSnapshot(); }),
           memcpyMs);
    PictureBytes work;
    report("kernel: saturation +30",
           medianMs(kRuns,
                    [&] {
                        AdjustSaturation(snapshot, {1920, 1080}, 30, work);
                    }),
           memcpyMs);
    report("kernel: negative",
           medianMs(kRuns,
                    [&] {
                        // Runs last, so `work` holds the negative when it is drawn below.
                        invertColours(snapshot, {1920, 1080}, work);
                    }),
           memcpyMs);
    report("the result into the board (24-bit BMP -> board pixels)",
           medianMs(kRuns, [&] { board.drawPicture(work, 0, 0); }), memcpyMs);
    return 0;
}

}  // namespace
}  // namespace pixvane

int main(int argc, char** argv) {
    // Set before QApplication is built, so the offscreen platform is used unless the caller chose
    // another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return pixvane::run();
}
