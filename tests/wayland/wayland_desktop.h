#pragma once

// What the tests on the headless sway share: a window of known pixels, grim's
// pictures to compare with, and a pointer the test moves and clicks.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>

struct wl_display;
struct zwlr_virtual_pointer_v1;

namespace pixvane {

// Distinct colours at every pixel: a shifted, scaled or channel-swapped copy
// shows.
inline QRgb patternAt(int x, int y) { return qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255); }

class PatternWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QImage pattern(size() * devicePixelRatio(), QImage::Format_RGB32);
        for (int y = 0; y < pattern.height(); ++y) {
            for (int x = 0; x < pattern.width(); ++x) {
                pattern.setPixel(x, y, patternAt(x, y));
            }
        }
        pattern.setDevicePixelRatio(devicePixelRatio());
        QPainter(this).drawImage(0, 0, pattern);
    }
};

// Grim's picture of one output (`-o NAME`), of an area of the layout in
// logical pixels (`-g "X,Y WxH"`), or of the whole desktop.
inline QImage grimOf(const QStringList& arguments = {}) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grim.png"));
    QProcess grim;
    grim.start(QStringLiteral("grim"), QStringList(arguments) << file);
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0) {
        return {};
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

inline QImage grimOfOutput(const QString& name) { return grimOf({QStringLiteral("-o"), name}); }

inline QImage grimOfArea(const QRect& logical) {
    return grimOf({QStringLiteral("-g"), QStringLiteral("%1,%2 %3x%4")
                                             .arg(logical.x())
                                             .arg(logical.y())
                                             .arg(logical.width())
                                             .arg(logical.height())});
}

// A pointer device of the test's own on the compositor's seat (the headless
// desktop has none), moved to points of the layout and clicked.
class VirtualPointer {
  public:
    // `layout`: the desktop's size in logical pixels.
    explicit VirtualPointer(QSize layout);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ready() const { return m_pointer != nullptr; }
    void moveTo(QPoint logical);
    void press();
    void release();

  private:
    void send();
    QSize m_layout;
    wl_display* m_display = nullptr;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
    unsigned m_time = 0;
};

}  // namespace pixvane
