#include "files/picture_reader.h"

#include "bridge/picture_image.h"
#include "files/format_table.h"
#include "files/picture_writer.h"
#include "picture_files.h"
#include "support/same_pixels.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// The file as ImageMagick's own command reads it, an independent reader.
QImage convertedByImageMagick(const QString& path) {
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), {path, QStringLiteral("png:-")});
    convert.waitForFinished(60000);
    return QImage::fromData(convert.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

TEST(ReadPictureFile, EveryFormatThisProgramSavesOpensAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PictureBytes picture = imageToPicture(samplePicture());
    for (const FormatEntry& entry : formatTable()) {
        SCOPED_TRACE(entry.extension);
        const QString path = dir.filePath(QStringLiteral("p.") + QString::fromUtf8(entry.extension));
        ASSERT_TRUE(writePicture(picture, path, entry.format).ok);
        const OpenedPicture opened = readPictureFile(path);
        ASSERT_FALSE(opened.image.isNull()) << opened.problem.toStdString();
        EXPECT_FALSE(opened.damaged);
        EXPECT_TRUE(samePixels(opened.image, convertedByImageMagick(path)));
        EXPECT_TRUE(samePixels(pictureToImage(opened.bytes), opened.image)) << "the bytes kept show the same";
    }
}

TEST(ReadPictureFile, AFormatIsReadOnlyUnderItsOwnName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PictureBytes picture = imageToPicture(samplePicture());
    // A PCX file named as an SGI one is not read as a PCX: nothing guesses.
    const QString pcx = dir.filePath(QStringLiteral("p.pcx"));
    ASSERT_TRUE(writePicture(picture, pcx, PictureFormat::Pcx).ok);
    const QString misnamed = dir.filePath(QStringLiteral("p.sgi"));
    ASSERT_TRUE(QFile::copy(pcx, misnamed));
    const OpenedPicture opened = readPictureFile(misnamed);
    EXPECT_TRUE(opened.image.isNull());
    EXPECT_FALSE(opened.problem.isEmpty());
    // Under another usual name of its own format it reads.
    const QString pict = dir.filePath(QStringLiteral("p.pict"));
    ASSERT_TRUE(writePicture(picture, pict, PictureFormat::Pics).ok);
    EXPECT_FALSE(readPictureFile(pict).image.isNull());
    // A cut file is refused with a reason, not a crash.
    const QString cut = dir.filePath(QStringLiteral("cut.sgi"));
    ASSERT_TRUE(writePicture(picture, cut, PictureFormat::Sgi).ok);
    ASSERT_TRUE(writeBytes(cut, fileBytes(cut).left(600)));
    const OpenedPicture cutOpened = readPictureFile(cut);
    EXPECT_TRUE(cutOpened.image.isNull());
    EXPECT_FALSE(cutOpened.problem.isEmpty());
}

}  // namespace
}  // namespace pixvane
