// The program as a sway user runs it: one instance with its window, and the
// commands the user bound to keys in sway's configuration handed to it. Each
// run has a sway of its own (see CMakeLists.txt), since these tests change
// the desktop: they plug in monitors and arrange windows.
#include "support/copied_program.h"
#include "support/same_pixels.h"
#include "wayland/wayland_desktop.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
