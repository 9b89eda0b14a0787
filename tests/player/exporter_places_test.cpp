// Where the player looks for pixvane-export: the folders of a program that
// runs from its build or installation, a recording that plays itself from
// wherever it was kept, the installation and the PATH.

#include "player/export_job.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {
namespace {

class ExporterPlacesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // `relative` under the test's folder, made with its folders; a program
    // when `executable`.
    QString file(const QString& relative, bool executable = true) {
        const QString path = m_dir.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\n");
        out.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            permissions |= QFile::ExeOwner;
        }
        out.setPermissions(permissions);
        return path;
    }
    QString folder(const QString& relative) {
        const QString path = m_dir.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(ExporterPlacesTest, EachPlaceIsFoundAndTheNearestWins) {
    // A program run from its build folder, with the exporter beside it.
    const QString built = file(QStringLiteral("build/pixvane-export"));
    // A copy carried around, its recordings in a folder of their own.
    const QString carried = file(QStringLiteral("copy/pixvane-export"));
    // The installation, and a folder on the PATH.
    const QString installed = file(QStringLiteral("prefix/bin/pixvane-export"));
    const QString onPath = file(QStringLiteral("path/pixvane-export"));
    const QString bin = m_dir.filePath(QStringLiteral("prefix/bin"));
    const QString path = m_dir.filePath(QStringLiteral("path"));
    // A recording kept in a folder of its own elsewhere, and one beside
    // which something not runnable has the exporter's name.
    const QString elsewhere = file(QStringLiteral("elsewhere/r.exe"));
    const QString decoyed = file(QStringLiteral("decoys/r.exe"));
    folder(QStringLiteral("decoys/pixvane-export"));
    file(QStringLiteral("decoys/sub/r.exe"));
    file(QStringLiteral("decoys/sub/pixvane-export"), false);
    const QString nothing = m_dir.filePath(QStringLiteral("none"));

    struct Case {
        const char* what;
        ExporterPlaces places;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"the player beside it", {m_dir.filePath(QStringLiteral("build/pixvane-player")), bin, path}, built},
        {"a recording in the copy's recordings folder",
         {m_dir.filePath(QStringLiteral("copy/录象文件/r.exe")), bin, path},
         carried},
        {"a recording elsewhere: the installation", {elsewhere, bin, path}, installed},
        {"a recording elsewhere, no installation: the PATH", {elsewhere, nothing, path}, onPath},
        {"a folder and a file that cannot run are passed over", {decoyed, bin, QString()}, installed},
        {"nor one folder up", {m_dir.filePath(QStringLiteral("decoys/sub/r.exe")), nothing, path}, onPath},
        {"nowhere", {elsewhere, nothing, nothing}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findExporter(c.places), c.expected);
    }
}

// An empty entry in PATH means the current folder to a shell; a player
// started in a downloads folder must not run what lies there.
TEST_F(ExporterPlacesTest, TheCurrentFolderIsNeverSearched) {
    const QString here = folder(QStringLiteral("here"));
    file(QStringLiteral("here/pixvane-export"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    const ExporterPlaces places{m_dir.filePath(QStringLiteral("elsewhere/r.exe")),
                                m_dir.filePath(QStringLiteral("none")), QStringLiteral(":.:")};
    const QString found = findExporter(places);
    QDir::setCurrent(before);
    EXPECT_EQ(found, QString());
}

}  // namespace
}  // namespace pixvane
