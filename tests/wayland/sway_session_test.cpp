// The program as a sway user runs it: one instance with its window, and the
// commands the user bound to keys in sway's configuration handed to it. Each
// run has a sway of its own (see CMakeLists.txt), since these tests change
// the desktop: they plug in monitors and arrange windows.
#include "support/copied_program.h"
#include "support/same_pixels.h"
#include "wayland/wayland_desktop.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

namespace pixvane {
namespace {

// Asks sway through its IPC; the answer as JSON.
QJsonDocument swaymsg(const QStringList& arguments) {
    QProcess message;
    message.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-r")} << arguments);
    message.waitForFinished(10000);
    return QJsonDocument::fromJson(message.readAllStandardOutput());
}

// The first node of sway's tree for which `match` holds.
std::optional<QJsonObject> findNode(const QJsonObject& node,
                                    const std::function<bool(const QJsonObject&)>& match) {
    if (match(node)) {
        return node;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<QJsonObject> found = findNode(child.toObject(), match)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> windowOfProcess(qint64 pid) {
    return findNode(
        swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).object(),
        [pid](const QJsonObject& node) { return node.value(QLatin1String("pid")).toInteger() == pid; });
}

// The name of the workspace that holds the window of process `pid`.
QString workspaceOf(qint64 pid) {
    const std::optional<QJsonObject> workspace = findNode(
        swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).object(), [pid](const QJsonObject& node) {
            return node.value(QLatin1String("type")).toString() == QLatin1String("workspace") &&
                   findNode(node, [pid](const QJsonObject& inside) {
                       return inside.value(QLatin1String("pid")).toInteger() == pid;
                   }).has_value();
        });
    return workspace ? workspace->value(QLatin1String("name")).toString() : QString();
}

// A window of one colour, tiled by sway as any other program's.
class PlainWindow : public QWidget {
  public:
    explicit PlainWindow(QColor colour) {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        setAutoFillBackground(true);
    }
};

// The program in a folder of its own, started as the user starts it: its
// window shown, ready for the commands bound to keys.
class RunningOnSway : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(copyProgram(m_program));
        m_instance.start(m_program, {});
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return windowOfProcess(m_instance.processId()).has_value(); }, 20000))
            << "the window did not appear";
        QTest::qWait(500);  // drawn and presented
    }
    void TearDown() override {
        m_instance.terminate();
        if (!m_instance.waitForFinished(10000)) {
            m_instance.kill();
            m_instance.waitForFinished();
        }
    }
    // Runs `pixvane ARGUMENTS` as a key bound in sway runs it; its exit code.
    int command(const QStringList& arguments) {
        QProcess process;
        process.start(m_program, arguments);
        if (!process.waitForFinished(30000)) {
            return -1;
        }
        m_lastError = process.readAllStandardError();
        return process.exitCode();
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_program = m_dir.filePath(QStringLiteral("pixvane"));
    QProcess m_instance;
    QByteArray m_lastError;
};

// Each monitor as grim takes it: what the user sees.
struct Seen {
    QImage left = grimOfOutput(QStringLiteral("HEADLESS-1"));
    QImage right = grimOfOutput(QStringLiteral("HEADLESS-2"));
};

// A full-screen capture from a bound key, with Pixvane's window where a
// tiling desktop's user keeps it. Three programs' windows are tiled on the
// workspace shown.
class TiledDesktop : public RunningOnSway {
  protected:
    void SetUp() override {
        RunningOnSway::SetUp();
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            m_tiles[i].show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tiles[i]));
        }
        QTest::qWait(300);
    }
    // Takes the full screen as F10 bound to `pixvane capture full -o …`.
    QImage captureFull() {
        const QString saved = file(QStringLiteral("full.png"));
        QFile::remove(saved);
        EXPECT_EQ(command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), saved}),
                  0)
            << m_lastError.toStdString();
        QTest::qWait(500);  // whatever the capture moved is back
        return QImage(saved);
    }
    static void expectSame(const QImage& picture, const Seen& seen) {
        ASSERT_EQ(picture.size(), QSize(2560, 720));
        EXPECT_TRUE(samePixels(picture.copy(0, 0, 1280, 720), seen.left));
        EXPECT_TRUE(samePixels(picture.copy(1280, 0, 1280, 720), seen.right));
    }

    std::array<PlainWindow, 3> m_tiles{{PlainWindow(QColor(200, 30, 30)), PlainWindow(QColor(30, 200, 30)),
                                        PlainWindow(QColor(30, 30, 200))}};
};

TEST_F(TiledDesktop, PixvaneOnAnotherWorkspaceIsLeftThere) {
    ASSERT_TRUE(
        swaymsg({QStringLiteral("[pid=%1] move container to workspace 3").arg(m_instance.processId())})
            .isArray());
    QTest::qWait(500);
    const Seen before;
    expectSame(captureFull(), before);
    EXPECT_EQ(workspaceOf(m_instance.processId()), QStringLiteral("3"))
        << "not pulled to the workspace shown";
    expectSame(captureFull(), before);  // and the next key finds the desktop as it was
}

TEST_F(TiledDesktop, ATiledPixvaneStaysInThePictureRatherThanWidenTheOthers) {
    const Seen before;
    expectSame(captureFull(), before);
    const Seen after;
    EXPECT_TRUE(samePixels(after.left, before.left) && samePixels(after.right, before.right));
}

TEST_F(TiledDesktop, AFloatingPixvaneStepsAsideAndComesBackWhereItWas) {
    swaymsg({QStringLiteral("[pid=%1] floating enable, resize set 400 300, move absolute position 100 100")
                 .arg(m_instance.processId())});
    QTest::qWait(500);
    const Seen before;
    const QImage picture = captureFull();
    ASSERT_EQ(picture.size(), QSize(2560, 720));
    // Where Pixvane floated, the picture shows the tiles it covered; and
    // the rest of the screen as it was.
    const QImage without = picture.copy(0, 0, 1280, 720);
    EXPECT_EQ(without.pixel(300, 250), QColor(200, 30, 30).rgb()) << "the first tile, under Pixvane's window";
    EXPECT_TRUE(samePixels(without.copy(600, 0, 680, 720), before.left.copy(600, 0, 680, 720)));
    EXPECT_TRUE(samePixels(picture.copy(1280, 0, 1280, 720), before.right));
    const Seen after;
    EXPECT_TRUE(samePixels(after.left, before.left))
        << "Pixvane's window back where it floated, the tiles unmoved";
    EXPECT_TRUE(samePixels(after.right, before.right));
}

// A key bound to `pixvane capture region`: the frozen screen, one overlay
// per monitor, shown by the command's own process or by Pixvane running.
// The desktop shows a wallpaper of distinct pixels, and the pointer rests on
// the scale-2 monitor: each frame there, as fast as grim takes them, must be
// the screen as it was, pixel for pixel.
TEST(RegionFromAKey, TheOverlayIsTheFrozenScreenPixelForPixelFromItsFirstFrame) {
    QTemporaryDir wallpaperDir;
    // The compositor may run as another user: it must read the picture.
    QFile::setPermissions(wallpaperDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther);
    QImage pattern(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x) {
            pattern.setPixel(x, y, patternAt(x, y));
        }
    }
    const QString wallpaper = wallpaperDir.filePath(QStringLiteral("pattern.png"));
    ASSERT_TRUE(pattern.save(wallpaper));
    QFile::setPermissions(wallpaper, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    swaymsg({QStringLiteral("output * bg %1 fill").arg(wallpaper)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&pattern] {
            return samePixels(grimOfOutput(QStringLiteral("HEADLESS-2")).copy(0, 0, 400, 300),
                              pattern.copy(0, 0, 400, 300));
        },
        10000))
        << "the wallpaper did not show";
    VirtualPointer pointer(QSize(1920, 720));
    pointer.moveTo(QPoint(1500, 200));
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "Pixvane running" : "the command alone");
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("pixvane"));
        ASSERT_TRUE(copyProgram(program));
        QProcess instance;
        if (running) {
            instance.start(program, {});
            ASSERT_TRUE(QTest::qWaitFor(
                [&instance] { return windowOfProcess(instance.processId()).has_value(); }, 20000));
        }
        pointer.moveTo(QPoint(1500, 200));
        QTest::qWait(300);
        const QImage right = grimOfOutput(QStringLiteral("HEADLESS-2"));
        QProcess capture;
        capture.start(program, {QStringLiteral("capture"), QStringLiteral("region"), QStringLiteral("-o"),
                                dir.filePath(QStringLiteral("region.png"))});
        // Frames as they come, from before the overlay shows; then the
        // pointer moves over it. The loupe follows the pointer, and the
        // headless desktop draws the pointer into the screen's pixels: the
        // left of the monitor, away from both, is compared.
        std::vector<QImage> seen;
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(40);
            if (i >= 20) {
                pointer.moveTo(QPoint(1500 + i, 200 + i));
            }
            seen.push_back(grimOfOutput(QStringLiteral("HEADLESS-2")));
        }
        EXPECT_EQ(capture.state(), QProcess::Running) << "the selection is still on";
        capture.kill();
        capture.waitForFinished();
        instance.kill();
        instance.waitForFinished();
        const QRect compared(0, 0, 400, 720);
        std::vector<std::size_t> differing;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (!samePixels(seen[i].copy(compared), right.copy(compared))) {
                differing.push_back(i);
            }
        }
        EXPECT_TRUE(differing.empty()) << "frames " << ::testing::PrintToString(differing);
    }
}

// Last: the monitor it plugs in stays till the end.
TEST_F(RunningOnSway, AMonitorPluggedInMeanwhileIsInTheNextFullCapture) {
    swaymsg({QStringLiteral("create_output")});
    swaymsg({QStringLiteral("output HEADLESS-3 resolution 640x480 position 1920 0 scale 1")});
    QTest::qWait(300);
    const QString saved = file(QStringLiteral("full.png"));
    ASSERT_EQ(command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), saved}), 0)
        << m_lastError.toStdString();
    const QImage picture(saved);
    ASSERT_EQ(picture.size(), QSize(2560 + 640, 720)) << "the new monitor, to the right of the others";
    EXPECT_TRUE(samePixels(picture.copy(2560, 0, 640, 480), grimOfOutput(QStringLiteral("HEADLESS-3"))));
}

}  // namespace
}  // namespace pixvane
