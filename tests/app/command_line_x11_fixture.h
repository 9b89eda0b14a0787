#pragma once

// The command line as scripts and window-manager keys use it: the real
// program, copied into a folder of its own, run on the test's X display.

#include "support/copied_program.h"
#include "support/x11_helpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pixvane {

using namespace testing_x11;

struct Outcome {
    int exitCode = -1;
    QByteArray output;
    QString error;
};

class CommandLineOnX11 : public testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // A program folder of its own (config.ini and the working folders
        // beside it) and a runtime folder of its own (the instance's socket).
        m_exe = m_dir.filePath(QStringLiteral("pixvane"));
        ASSERT_TRUE(copyProgram(m_exe));
        m_runtime = m_dir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(m_runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(m_runtime).constData(), 0700), 0);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return environment;
    }
    // Starts `pixvane ARGS`; the test goes on while it runs.
    void start(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.start(m_exe, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Runs `pixvane ARGS` to its end, keeping this process's events going
    // (an instance in this process answers meanwhile).
    Outcome command(const QStringList& arguments) const {
        QProcess process;
        start(process, arguments);
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }
    // The clipboard's picture as another program gets it (xclip), while
    // this process keeps its events going for an instance in it.
    QImage clipboardPicture() const {
        const QString clip = m_dir.filePath(QStringLiteral("clip.png"));
        QProcess xclip;
        xclip.setStandardOutputFile(clip);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                     QStringLiteral("image/png"), QStringLiteral("-o")});
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
        return QImage(clip);
    }
    // The frozen screen is up when the command's overlay covers the screen.
    static bool waitForFrozenScreen() {
        const bool shown = waitUntil(
            [] {
                return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("pixvane")})
                            .isEmpty();
            },
            10000);
        QTest::qWait(300);
        return shown;
    }
    QString socketPath() const {
        return m_runtime + QStringLiteral("/pixvane-") + qEnvironmentVariable("DISPLAY").replace('/', '_');
    }

    QTemporaryDir m_dir;
    QString m_exe;
    QString m_runtime;
};

}  // namespace pixvane
