// A busy desktop drawn by one full-screen window, the same on X11 and on
// Wayland, so that recorders on either can be measured on the same screen
// activity: a noisy wallpaper, a log scrolling about 50 lines a second, a
// clock ticking each second, and a 900 x 600 photo moved about in bursts
// (2.5 s moving, 2.5 s still).
//
//   busy_scene SECONDS    (QT_QPA_PLATFORM=xcb or wayland)

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

QImage noise(QSize size, unsigned seed, int spread) {
    QImage picture(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int base = (x * 255 / size.width() + y * 255 / size.height()) / 2;
            const int n = static_cast<int>(random() % static_cast<unsigned>(spread));
            line[x] = qRgb((base + n) % 256, (255 - base + n) % 256, (base / 2 + 90 + n) % 256);
        }
    }
    return picture;
}

class Scene : public QWidget {
  public:
    Scene() {
        m_clock.start();
        auto* tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, [this] { update(); });
        tick->start(1000 / 60);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        if (m_wallpaper.size() != size()) {
            m_wallpaper = noise(size(), 42, 24);
            m_photo = noise(QSize(900, 600), 9, 120);
        }
        const double t = static_cast<double>(m_clock.elapsed()) / 1000;
        QPainter painter(this);
        painter.drawImage(0, 0, m_wallpaper);
        // The log: 50 lines a second through a 40-line window.
        const QRect log(40, 40, 620, 40 * 16);
        painter.fillRect(log, QColor(20, 20, 20));
        painter.setPen(QColor(200, 220, 200));
        const int first = static_cast<int>(t * 50);
        for (int i = 0; i < 40; ++i) {
            painter.drawText(log.x() + 6, log.y() + 14 + i * 16,
                             QStringLiteral("%1 lib/x86_64-linux-gnu/libexample-%2.so.%3 rw-r--r-- 4096")
                                 .arg(first + i, 8)
                                 .arg((first + i) * 7919 % 1000)
                                 .arg((first + i) % 9));
        }
        // The clock: once a second.
        painter.fillRect(width() - 260, 20, 240, 50, QColor(30, 30, 60));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 24));
        painter.drawText(QRect(width() - 260, 20, 240, 50), Qt::AlignCenter,
                         QStringLiteral("12:%1:%2")
                             .arg(static_cast<int>(t) / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(static_cast<int>(t) % 60, 2, 10, QLatin1Char('0')));
        // The photo: dragged for 2.5 s of every 5.
        const double phase = std::fmod(t, 5.0);
        const double moved = std::floor(t / 5.0) * 2.5 + std::min(phase, 2.5);
        const int x = 700 + static_cast<int>(250 * std::sin(moved * 1.3));
        const int y = 250 + static_cast<int>(150 * std::cos(moved * 0.9));
        painter.drawImage(x, y, m_photo);
    }

  private:
    QElapsedTimer m_clock;
    QImage m_wallpaper;
    QImage m_photo;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    Scene scene;
    scene.showFullScreen();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return QApplication::exec();
}
