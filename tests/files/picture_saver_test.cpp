/*
 * Tests of SavePicture, driven by ScriptedDialogs instead of real dialogs. Each test scripts a
 * chosen file with chooseFile (a path and the index of the selected type entry), runs a save of
 * the sample picture, then checks the returned SaveOutcome, the dialog calls recorded in
 * m_dialogs.calls and the files left in the program folder. Written files are read back with
 * ImageMagick's identify. The fixture makes the screenshot subfolder before every test, so tests
 * that list the program folder expect it as its only other entry.
 */
#include "files/picture_saver.h"

#include "bridge/picture_image.h"
#include "files/format_table.h"
#include "files/picture_files.h"
#include "support/places.h"
#include "support/scoped_temp_folder.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

class SavePictureTest : public testing::Test {
  protected:
    // The subfolder has to exist: the dialog request is expected to open in it, and later listings
    // of the program folder expect it next to the saved pictures.
    void SetUp() override {
        ASSERT_TRUE(m_programDir.isValid() && m_tempDir.isValid());
        QDir(m_programDir.path()).mkdir(QStringLiteral("截屏文件"));
    }

    // Scripts one answer and then runs one save, so each call uses up exactly one scripted choice.
    // The filter index follows the order checked in
    // DialogOffersTheTenFormatsInTheScreenshotFolder: 0 is the BMP entry and 3 is the PNG entry.
    SaveOutcome saveAs(const QString& name, int filterIndex = 0) {
        m_dialogs.chooseFile(out(name), filterIndex);
        return SavePicture(pictureToImage(m_picture), m_dialogs, nullptr, placesBeside(m_programDir.path()));
    }
    QString out(const QString& name) const { return m_programDir.filePath(name); }

    QTemporaryDir m_programDir;
    ScopedTempFolder m_tempDir;
    ScriptedDialogs m_dialogs;
    // Kept as BMP bytes so that BmpIsThePictureByteForByte can compare the saved file with them
    // directly.
    PictureBytes m_picture = imageToPicture(samplePicture());
};

TEST_F(SavePictureTest, DialogOffersTheTenFormatsInTheScreenshotFolder) {
    // Nothing is scripted with chooseFile here, so the dialog gives no file, the save ends as
    // Cancelled and exactly one dialog call is recorded.
    EXPECT_EQ(SavePicture(pictureToImage(m_picture), m_dialogs, nullptr, placesBeside(m_programDir.path())),
              SaveOutcome::Cancelled);
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    const FileDialogRequest& request = m_dialogs.calls[0].request;
    EXPECT_EQ(request.title, QStringLiteral("保存抓屏图片"));
    EXPECT_EQ(request.defaultName, QStringLiteral("未命名"));
    EXPECT_EQ(request.folder, m_programDir.filePath(QStringLiteral("截屏文件")));
    EXPECT_EQ(request.selectedFilter, 0);
    QStringList filters;
    for (const FileFilter& f : request.filters) {
        filters << f.label + QStringLiteral("|") + f.pattern;
    }
    // This order fixes what the filter indices mean in the other tests. Each entry is printed as
    // label, a bar, then pattern.
    EXPECT_EQ(filters.join(QLatin1Char(' ')),
              QStringLiteral(
                  "BMP文件(*.bmp)|*.bmp JPEG文件(*.jpg)|*.jpg TIFF文件(*.tiff)|*.tiff PNG文件(*.png)|*.png "
                  "PPM文件(*.ppm)|*.ppm PGM文件(*.pgm)|*.pgm PBM文件(*.pbm)|*.pbm PCX文件(*.pcx)|*.pcx "
                  "PICS文件(*.pcis)|*.pics SGI文件(*.sgi)|*.sgi"));
    // A cancelled save writes nothing.
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(SavePictureTest, EveryFormatIsReadBackWithTheRightSizeAndKind) {
    // The size is always 37 x 23 from samplePicture. The kind is what identify's %[type] reports:
    // grayscale for PGM, bilevel for PBM and true colour for all the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"shot.bmp", "TrueColor"}, {"shot.jpg", "TrueColor"}, {"shot.tiff", "TrueColor"},
        {"shot.png", "TrueColor"}, {"shot.ppm", "TrueColor"}, {"shot.pgm", "Grayscale"},
        {"shot.pbm", "Bilevel"},   {"shot.pcx", "TrueColor"}, {"shot.pics", "TrueColor"},
        {"shot.sgi", "TrueColor"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(saveAs(QString::fromUtf8(name)), SaveOutcome::Saved);
        EXPECT_EQ(identify(out(QString::fromUtf8(name))),
                  QStringLiteral("37 23 %1").arg(QString::fromUtf8(type)));
    }
    // Lossless formats keep the corner colours.
    for (const char* name : {"shot.bmp", "shot.png", "shot.tiff", "shot.ppm"}) {
        // The three corners that samplePicture sets to pure red, green and blue. JPEG, PCX, PICS
        // and SGI are not checked here.
        const QImage back(out(QString::fromUtf8(name)));
        ASSERT_FALSE(back.isNull()) << name;
        EXPECT_EQ(back.pixelColor(0, 0), QColor(255, 0, 0)) << name;
        EXPECT_EQ(back.pixelColor(36, 0), QColor(0, 255, 0)) << name;
        EXPECT_EQ(back.pixelColor(0, 22), QColor(0, 0, 255)) << name;
    }
}

TEST_F(SavePictureTest, TheExtensionDecidesTheFormatWhateverTheEntry) {
    struct Case {
        const char* name;
        int filter;
        const char* file;
        const char* format;  // identify's %m
    };
    // Worked cases: "a.jpg" with the PNG entry selected is still JPEG; "plain" with entry 3
    // becomes plain.png; "plain2" with entry 0 becomes plain2.bmp, which identify's %m reports as
    // BMP3.
    const Case cases[] = {
        {"a.jpg", 3, "a.jpg", "JPEG"},       // PNG entry selected, .jpg typed
        {"SHOT.PNG", 0, "SHOT.PNG", "PNG"},  // capitals
        {"photo.final.png", 0, "photo.final.png", "PNG"},
        {"plain", 3, "plain.png", "PNG"},  // no extension: the entry's
        {"plain2", 0, "plain2.bmp", "BMP3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(saveAs(QString::fromUtf8(c.name), c.filter), SaveOutcome::Saved);
        EXPECT_EQ(identify(out(QString::fromUtf8(c.file)), QStringLiteral("%m")),
                  QString::fromUtf8(c.format));
    }
}

// A BMP save must write the picture's own bytes unchanged, with no re-encoding.
TEST_F(SavePictureTest, BmpIsThePictureByteForByte) {
    ASSERT_EQ(saveAs(QStringLiteral("direct.bmp")), SaveOutcome::Saved);
    EXPECT_EQ(fileBytes(out(QStringLiteral("direct.bmp"))),
              QByteArray(reinterpret_cast<const char*>(m_picture.data()),
                         static_cast<qsizetype>(m_picture.size())));
}

// A symlink to an existing text file is placed under each chosen name. After the save the text
// file must be unchanged, and the name must now hold a real picture instead of the link.
TEST_F(SavePictureTest, ALinkUnderTheChosenNameIsReplacedNotFollowed) {
    const QString victim = m_programDir.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(writeBytes(victim, "keep me"));
    for (const char* name : {"linked.bmp", "linked.png", "linked.sgi"}) {
        SCOPED_TRACE(name);
        const QString target = out(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::link(victim, target));
        ASSERT_EQ(saveAs(QString::fromUtf8(name)), SaveOutcome::Saved);
        EXPECT_EQ(fileBytes(victim), QByteArray("keep me"));
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(identify(target), QStringLiteral("37 23 TrueColor"));
    }
}

// An extension outside the table makes no file, and the error dialog names the extension.
TEST_F(SavePictureTest, UnknownExtensionsAndFailedWritesAreToldNotHidden) {
    EXPECT_EQ(saveAs(QStringLiteral("shot.gif")), SaveOutcome::UnknownFormat);
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("shot.gif"))));
    ASSERT_EQ(m_dialogs.calls.back().kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(m_dialogs.calls.back().text.contains(QStringLiteral("gif")));

    // The path on the first line, the reason on the second.
    for (const char* name :
         {"missing/folder/shot.bmp", "missing/folder/shot.png", "missing/folder/shot.sgi"}) {
        SCOPED_TRACE(name);
        // Each failed save raises an error dialog: the full path on the first line, and the
        // missing-folder reason on the second.
        EXPECT_EQ(saveAs(QString::fromUtf8(name)), SaveOutcome::Failed);
        EXPECT_EQ(m_dialogs.calls.back().kind, ScriptedDialogs::Kind::Error);
        EXPECT_EQ(m_dialogs.calls.back().text,
                  QStringLiteral("图片保存失败：%1\n文件夹不存在").arg(out(QString::fromUtf8(name))));
    }
    // None of the failed saves may leave a file or folder behind.
    EXPECT_EQ(entriesIn(m_programDir.path()), QStringList{QStringLiteral("截屏文件")});

    // /proc is there; it is its file system that makes no files.
    m_dialogs.chooseFile(QStringLiteral("/proc/nope.png"));
    // /proc exists, so the reason here must differ from the missing-folder one above.
    EXPECT_EQ(SavePicture(pictureToImage(m_picture), m_dialogs, nullptr, placesBeside(m_programDir.path())),
              SaveOutcome::Failed);
    EXPECT_EQ(m_dialogs.calls.back().text,
              QStringLiteral("图片保存失败：/proc/nope.png\n这个文件夹不能新建文件"));
}

// The file must exist under its literal name. identify is then given an explicit PCX: or SGI:
// prefix before the full path, so that identify itself reads the odd name as a file of that
// format.
TEST_F(SavePictureTest, MagickNeverSeesTheFileName) {
    // Names ImageMagick would read as a format prefix or a frame pattern.
    for (const char* name : {"png:odd.pcx", "frame%d.sgi"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(saveAs(QString::fromUtf8(name)), SaveOutcome::Saved);
        EXPECT_TRUE(QFile::exists(out(QString::fromUtf8(name))));
        EXPECT_EQ(identify(QStringLiteral("%1:%2").arg(QString::fromUtf8(name).endsWith(QStringLiteral("pcx"))
                                                           ? QStringLiteral("PCX")
                                                           : QStringLiteral("SGI"),
                                                       out(QString::fromUtf8(name)))),
                  QStringLiteral("37 23 TrueColor"));
    }
}

// A folder named temp.bmp sits in m_tempDir. Saves in every format must still succeed, must not
// write into that folder and must not remove it.
TEST_F(SavePictureTest, AForeignTempBmpInTheTemporaryFolderChangesNothing) {
    // Someone else's directory under the name the program once used.
    ASSERT_TRUE(QDir().mkdir(m_tempDir.filePath(QStringLiteral("temp.bmp"))));
    QStringList saved;
    for (const FormatEntry& entry : formatTable()) {
        const QString name = QStringLiteral("shot.") + QString::fromUtf8(entry.extension);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(saveAs(name), SaveOutcome::Saved);
        saved << name;
    }
    saved << QStringLiteral("截屏文件");
    saved.sort();
    // The program folder must hold exactly the saved names and the screenshot subfolder, sorted
    // the way entriesIn sorts them.
    EXPECT_EQ(entriesIn(m_programDir.path()), saved) << "only the pictures, no half-written file";
    EXPECT_EQ(entriesIn(m_tempDir.path()), QStringList{QStringLiteral("temp.bmp")});
    EXPECT_EQ(entriesIn(m_tempDir.filePath(QStringLiteral("temp.bmp"))), QStringList());
}

}  // namespace
}  // namespace pixvane
