/*
 * Tests of writePicture and pictureTooLargeReason. A picture, given either as BMP bytes
 * (PictureBytes) or as a QImage, is written to a path in one PictureFormat. The test then checks
 * the WriteOutcome's ok, reason and nameTaken, and reads the file back with Qt's readers or
 * ImageMagick's identify. Many cases set up unusual file-system states: links under the name,
 * folders, sticky shared folders, bind mounts, a 256 KiB tmpfs, a read-only remount and lowered
 * ImageMagick limits. Each expects a failure to come back as a reason string, with any old file
 * unchanged and no temporary file left. Cases that need mounts or a second user are skipped unless
 * the process runs as root.
 */
#include "files/picture_writer.h"

#include "bridge/picture_image.h"
#include "files/picture_files.h"
#include "files/picture_saver.h"
#include "support/places.h"
#include "support/scoped_temp_folder.h"
#include "support/scripted_dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <Magick++.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace pixvane {
namespace {

// Copies the bytes so that they can be compared with fileBytes' result.
QByteArray bytesOf(const PictureBytes& picture) {
    return QByteArray(reinterpret_cast<const char*>(picture.data()), static_cast<qsizetype>(picture.size()));
}

// Writes the colour at the offset pixelIndex gives, in blue, green, red byte order, which is the
// order BMP pixel data uses.
void paint(PictureBytes& picture, int width, int height, int x, int y, QColor colour) {
    const std::size_t at = pixelIndex(width, height, x, y);
    picture[at] = static_cast<std::uint8_t>(colour.blue());
    picture[at + 1] = static_cast<std::uint8_t>(colour.green());
    picture[at + 2] = static_cast<std::uint8_t>(colour.red());
}

// Each limit is tried at its largest allowed value and one past it, in width and in height. An
// empty reason means the size is accepted.
TEST(PictureTooLargeReason, EachFormatsLimitsAtTheirEdges) {
    const QString jpeg = QStringLiteral("JPEG 格式无法保存这么大的图片（最大 65500 × 65500）");
    const QString png = QStringLiteral("PNG 格式无法保存这么大的图片（最大 1000000 × 1000000）");
    const QString pics = QStringLiteral("PICS 格式无法保存这么大的图片（最大 8127 × 32767）");
    const QString sgi = QStringLiteral("SGI 格式无法保存这么大的图片（最大 65535 × 65535）");
    const QString pcx = QStringLiteral("PCX 格式无法保存这么大的图片（最大 65535 × 65535）");
    const QString bmp = QStringLiteral("BMP 文件不能超过 4 GB，这张图片太大");
    const QString tiff = QStringLiteral("TIFF 文件不能超过 4 GB，这张图片太大");
    struct Case {
        PictureFormat format;
        int width;
        int height;
        QString reason;
    };
    // TIFF worked numbers: 65536 x 20000 x 3 bytes is 3 932 160 000, which is under 2^32. With
    // 22000 rows it is 4 325 376 000, which is over. PPM and PBM take even INT_MAX x INT_MAX.
    const Case cases[] = {
        {PictureFormat::Jpeg, 65500, 65500, QString()},
        {PictureFormat::Jpeg, 65501, 1, jpeg},
        {PictureFormat::Jpeg, 1, 65501, jpeg},
        {PictureFormat::Png, 1000000, 1, QString()},
        {PictureFormat::Png, 1000001, 1, png},
        {PictureFormat::Pics, 8127, 32767, QString()},
        {PictureFormat::Pics, 8128, 1, pics},
        {PictureFormat::Pics, 1, 32768, pics},
        {PictureFormat::Sgi, 65535, 65535, QString()},
        {PictureFormat::Sgi, 1, 65536, sgi},
        {PictureFormat::Pcx, 65536, 1, pcx},
        // 54 header bytes and 196 608 bytes a row: 21 845 rows fit in 2^32 - 1.
        {PictureFormat::Bmp, 65536, 21845, QString()},
        {PictureFormat::Bmp, 65536, 21846, bmp},
        {PictureFormat::Bmp, INT_MAX, INT_MAX, bmp},
        {PictureFormat::Tiff, 65536, 20000, QString()},
        {PictureFormat::Tiff, 65536, 22000, tiff},
        {PictureFormat::Ppm, INT_MAX, INT_MAX, QString()},
        {PictureFormat::Pbm, INT_MAX, INT_MAX, QString()},
    };
    // The format is printed as its enum number, so that a failing line shows which case it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.format) << ": " << c.width << " x " << c.height);
        EXPECT_EQ(pictureTooLargeReason(c.format, c.width, c.height), c.reason);
    }
}

// The size a reader finds in the file without decoding it: Qt for JPEG and
// PNG (ImageMagick's policy refuses their widest pictures), ImageMagick for
// PICT, which Qt cannot read.
QString sizeInFile(const QString& path, PictureFormat format) {
    // Qt has no PICT reader, so ImageMagick gives the size here.
    if (format == PictureFormat::Pics) {
        return identify(path, QStringLiteral("%w %h"));
    }
    // An unreadable file gives an invalid QSize, which prints as "-1 -1" and so fails the
    // comparison.
    const QSize size = QImageReader(path).size();
    return QStringLiteral("%1 %2").arg(size.width()).arg(size.height());
}

// For each format a picture exactly at the widest limit is written first. Then one pixel wider is
// written over it: that must fail with the same reason pictureTooLargeReason gives, the reason
// must name the limit, and the first file must stay byte for byte.
TEST(WritePicture, EachFormatsWriterStopsWhereItsLimitSays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        PictureFormat format;
        const char* name;
        int widest;
    };
    const Case cases[] = {
        {PictureFormat::Jpeg, "wide.jpg", 65500},
        {PictureFormat::Png, "wide.png", 1000000},
        {PictureFormat::Pics, "wide.pics", 8127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        const WriteOutcome widest = writePicture(makePicture(c.widest, 2), path, c.format);
        ASSERT_TRUE(widest.ok) << widest.reason.toStdString();
        EXPECT_EQ(sizeInFile(path, c.format), QStringLiteral("%1 2").arg(c.widest));

        const QByteArray before = fileBytes(path);
        const WriteOutcome wider = writePicture(makePicture(c.widest + 1, 2), path, c.format);
        EXPECT_FALSE(wider.ok);
        EXPECT_EQ(wider.reason, pictureTooLargeReason(c.format, c.widest + 1, 2));
        EXPECT_TRUE(wider.reason.contains(QString::number(c.widest)));
        EXPECT_EQ(fileBytes(path), before) << "the earlier file stays";
        // Once the file is removed, the folder must be empty, so the refused write left no
        // temporary file beside it.
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(entriesIn(dir.path()), QStringList());
    }
}

// 10000 x 7000 x 4 bytes is 280 000 000.
TEST(WritePicture, ATenThousandBySevenThousandPictureSaves) {
    // 280 MB as a 32-bit image: over Qt's 256 MB limit for decoding. Black
    // with marked corners, so that the encoders have little to do.
    constexpr int kWidth = 10000;
    constexpr int kHeight = 7000;
    PictureBytes picture = makePicture(kWidth, kHeight);
    paint(picture, kWidth, kHeight, 0, 0, QColor(255, 0, 0));
    paint(picture, kWidth, kHeight, kWidth - 1, 0, QColor(0, 255, 0));
    paint(picture, kWidth, kHeight, 0, kHeight - 1, QColor(0, 0, 255));
    QTemporaryDir dir;
    ScopedTempFolder temporary;
    ASSERT_TRUE(dir.isValid() && temporary.isValid());

    // The size, and where the format is lossless the marked corners: one
    // reading of each file.
    const QString corners = QStringLiteral(" %[pixel:p{0,0}] %[pixel:p{9999,0}] %[pixel:p{0,6999}]");
    const QString redGreenBlue = QStringLiteral(" srgb(255,0,0) srgb(0,255,0) srgb(0,0,255)");
    struct Case {
        PictureFormat format;
        const char* name;
        bool lossless;
    };
    const Case cases[] = {{PictureFormat::Jpeg, "big.jpg", false},
                          {PictureFormat::Png, "big.png", true},
                          {PictureFormat::Sgi, "big.sgi", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        const WriteOutcome outcome = writePicture(picture, path, c.format);
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        EXPECT_EQ(identify(path, QStringLiteral("%w %h") + (c.lossless ? corners : QString())),
                  QStringLiteral("10000 7000") + (c.lossless ? redGreenBlue : QString()));
    }
    // The big writes must not leave anything in the folder that temporary names.
    EXPECT_EQ(entriesIn(temporary.path()), QStringList()) << "nothing left in the temporary folder";
}

// Three links point at an existing text file. A fourth points at a name that does not exist, and
// writing through it must not create that name.
TEST(WritePicture, ALinkUnderTheNameIsReplacedNotFollowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.txt"));
    ASSERT_TRUE(writeBytes(victim, "keep me"));
    const PictureBytes picture = imageToPicture(samplePicture());
    struct Case {
        PictureFormat format;
        const char* name;
        bool dangling;  // the link points at a file that does not exist
    };
    const Case cases[] = {
        {PictureFormat::Bmp, "a.bmp", false},
        {PictureFormat::Png, "a.png", false},
        {PictureFormat::Pcx, "a.pcx", false},
        {PictureFormat::Jpeg, "dangling.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QFile::link(c.dangling ? nowhere : victim, target));
        const WriteOutcome outcome = writePicture(picture, target, c.format);
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        EXPECT_EQ(fileBytes(victim), QByteArray("keep me"));
        EXPECT_FALSE(QFile::exists(nowhere)) << "the link's target was created";
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_TRUE(QFileInfo(target).isFile());
        EXPECT_EQ(identify(target), QStringLiteral("37 23 TrueColor"));
    }
    // The PNG written over the link holds exactly the sample's pixels.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("a.png"))).convertToFormat(QImage::Format_RGB32),
              samplePicture());
}

// A new file gets 0666 minus the umask. For example 0666 with umask 022 gives 0644, and with 077
// gives 0600. The written file must match that, whatever it was the round before.
TEST(WritePicture, TheFileGetsThePermissionsOfAnyNewFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PictureBytes picture = imageToPicture(samplePicture());
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    for (const auto& [mask, expected] : cases) {
        SCOPED_TRACE(mask);
        // The umask applies to the whole process, so it is restored right after the write, before
        // any ASSERT can leave the loop early.
        const mode_t old = ::umask(mask);
        const WriteOutcome outcome = writePicture(picture, path, PictureFormat::Png);
        ::umask(old);
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, expected);
    }
}

// Each case expects its own reason string. Afterwards the folder must hold only the three entries
// made here.
TEST(WritePicture, FailuresSayWhyAndLeaveNothingBehind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.png")));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    ASSERT_TRUE(writeBytes(plain, "a file, not a folder"));
    // A link that leads back to itself: the path never resolves.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop")), dir.filePath(QStringLiteral("loop"))));
    const PictureBytes picture = imageToPicture(samplePicture());
    struct Case {
        QString name;
        PictureFormat format;
        QString reason;
    };
    // The reason quotes the path of the plain file that stands where a folder is needed, both for
    // a direct child and for a deeper one.
    const QString notAFolder = QStringLiteral("“%1”不是文件夹").arg(plain);
    // The 300-character name is longer than the usual 255-byte limit on a name. The 5000-character
    // folder is longer than Linux's 4096-byte path limit. "taken.png/" ends in a slash, so it has
    // no file name at all.
    const Case cases[] = {
        {QStringLiteral("missing/shot.png"), PictureFormat::Png, QStringLiteral("文件夹不存在")},
        {QStringLiteral("missing/deeper/shot.bmp"), PictureFormat::Bmp, QStringLiteral("文件夹不存在")},
        // /proc exists, but its file system makes no new files (ENOENT
        // there does not mean a missing folder).
        {QStringLiteral("/proc/nope.png"), PictureFormat::Png, QStringLiteral("这个文件夹不能新建文件")},
        {QStringLiteral("/proc/nope.bmp"), PictureFormat::Bmp, QStringLiteral("这个文件夹不能新建文件")},
        {QStringLiteral("plain.txt/shot.png"), PictureFormat::Png, notAFolder},
        {QStringLiteral("plain.txt/deeper/shot.sgi"), PictureFormat::Sgi, notAFolder},
        {QStringLiteral("loop/shot.png"), PictureFormat::Png, QStringLiteral("路径中的链接太多或指回了自己")},
        {QStringLiteral("taken.png"), PictureFormat::Png, QStringLiteral("已有同名的文件夹")},
        {QStringLiteral("taken.png"), PictureFormat::Sgi, QStringLiteral("已有同名的文件夹")},
        {QString(300, QLatin1Char('n')) + QStringLiteral(".png"), PictureFormat::Png,
         QStringLiteral("文件名太长")},
        {QStringLiteral("%1/shot.png").arg(QString(5000, QLatin1Char('d'))), PictureFormat::Png,
         QStringLiteral("路径太长")},
        {QStringLiteral("taken.png/"), PictureFormat::Bmp, QStringLiteral("没有文件名")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // QDir, not QTemporaryDir: it takes absolute names as they are.
        const WriteOutcome outcome = writePicture(picture, QDir(dir.path()).filePath(c.name), c.format);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.reason, c.reason);
    }
    // None of the failures may create or remove anything, and the folder under taken.png stays
    // empty.
    EXPECT_EQ(entriesIn(dir.path()), (QStringList{QStringLiteral("loop"), QStringLiteral("plain.txt"),
                                                  QStringLiteral("taken.png")}));
    EXPECT_EQ(entriesIn(dir.filePath(QStringLiteral("taken.png"))), QStringList());
}

// Failures of the last step, the rename over the old file: the folder takes
// new files, the old file cannot be replaced.
TEST(WritePicture, AFileThatCannotBeReplacedIsNamedAsTheCause) {
    // Both halves need root: one bind-mounts a file, and the other switches a child process to a
    // second user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: a bind mount, and a second user";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PictureBytes picture = imageToPicture(samplePicture());

    // A file with another file mounted on it: the kernel refuses to rename
    // over a mount point (EBUSY).
    const QString mounted = dir.filePath(QStringLiteral("mounted.png"));
    const QString source = dir.filePath(QStringLiteral("source.txt"));
    ASSERT_TRUE(writeBytes(mounted, "old") && writeBytes(source, "mounted here"));
    // Bind-mounts the source file over mounted.png, so that a rename onto mounted.png is refused.
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(mounted).constData(), nullptr,
                MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    }
    const WriteOutcome busy = writePicture(picture, mounted, PictureFormat::Png);
    ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.reason, QStringLiteral("这个文件正被系统占用（挂载点），不能替换"));

    // Another user's file in a shared sticky folder (as /tmp is): the folder
    // takes our new file, but only its owner may replace the old one.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // 01777 makes the shared folder world-writable and sticky. The parent folder is opened to 0755
    // so that nobody can reach the shared folder at all, since QTemporaryDir creates its folder
    // for its owner only.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString others = QDir(shared).filePath(QStringLiteral("others.bmp"));
    ASSERT_TRUE(writeBytes(others, "not ours"));
    // Ours: a second user of the machine owns it; we (the child below) are
    // nobody.
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 1, 1), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The child gives up root and tries the write. Its expectations would not reach this process's
    // test results, so it sends the reason string through the pipe instead. Exit code 2 means
    // switching user failed, and 3 means the pipe write was short.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(2);
        }
        const QByteArray reason = writePicture(picture, others, PictureFormat::Bmp).reason.toUtf8();
        const bool written =
            ::write(pipeEnds[1], reason.constData(), static_cast<std::size_t>(reason.size())) ==
            static_cast<ssize_t>(reason.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    QByteArray reason;
    char buffer[512];
    // Reads until the child's end closes, because the reason may arrive in more than one read.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(QString::fromUtf8(reason), QStringLiteral("没有替换已有文件的权限"));
    // The old file is unchanged, and the shared folder holds no leftover temporary file.
    EXPECT_EQ(fileBytes(others), QByteArray("not ours"));
    EXPECT_EQ(entriesIn(shared), QStringList{QStringLiteral("others.bmp")}) << "no temporary file left";
}

// Three kinds of bytes that are not a valid picture, plus a valid picture with no pixels. Each is
// tried in three formats, and none of them may create the file "x".
TEST(WritePicture, PicturesWithoutPixelsAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PictureBytes headersOnly = makePicture(10, 10);
    // Cut down to the header length alone, so no pixel data follows the header.
    headersOnly.resize(bmp::kHeaderSize);
    const char text[] = "not a picture";
    struct Case {
        const char* what;
        PictureBytes picture;
        const char* reason;
    };
    // The text case includes the array's closing NUL, because std::end(text) points past it. The 0
    // x 0 picture gets its own reason, separate from the invalid-data one.
    const Case cases[] = {
        {"no bytes", PictureBytes(), "图片数据无效"},
        {"headers only", headersOnly, "图片数据无效"},
        {"text", PictureBytes(std::begin(text), std::end(text)), "图片数据无效"},
        {"no pixels", makePicture(0, 0), "没有可保存的图片"},
    };
    for (const Case& c : cases) {
        for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png, PictureFormat::Sgi}) {
            SCOPED_TRACE(testing::Message() << c.what << ", format " << static_cast<int>(format));
            const WriteOutcome outcome = writePicture(c.picture, dir.filePath(QStringLiteral("x")), format);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.reason, QString::fromUtf8(c.reason));
        }
    }
    EXPECT_EQ(entriesIn(dir.path()), QStringList());
}

// PNG bytes are passed where BMP bytes are expected. The BMP written from them must equal the
// bytes imageToPicture makes from the same image.
TEST(WritePicture, APictureInAnotherLayoutIsSavedInOurs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(samplePicture()));
    const PictureBytes foreign(png.begin(), png.end());

    const QString path = dir.filePath(QStringLiteral("x.bmp"));
    const WriteOutcome outcome = writePicture(foreign, path, PictureFormat::Bmp);
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_EQ(fileBytes(path), bytesOf(imageToPicture(samplePicture())));
}

// With ExistingFile::Keep, a name already taken by a file or by a link reports nameTaken and is
// left alone. The link's target is not created. A free name is written normally. Each round
// removes its files, so the folder must be empty at the end of it.
TEST(WritePicture, KeepingExistingFilesNeverReplacesOneNorLeavesATemporary) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Jpeg, PictureFormat::Pcx}) {
        SCOPED_TRACE(static_cast<int>(format));
        const QString path = dir.filePath(QStringLiteral("taken"));
        QFile taken(path);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("earlier capture");
        taken.close();
        const WriteOutcome outcome = writePicture(makePicture(4, 3), path, format, ExistingFile::Keep);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.nameTaken);
        EXPECT_EQ(fileBytes(path), QByteArray("earlier capture"));
        // A link under the name is taken too, and is not followed.
        const QString link = dir.filePath(QStringLiteral("link"));
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));
        EXPECT_TRUE(writePicture(makePicture(4, 3), link, format, ExistingFile::Keep).nameTaken);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
        QFile::remove(link);

        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        const WriteOutcome written = writePicture(makePicture(4, 3), fresh, format, ExistingFile::Keep);
        EXPECT_TRUE(written.ok) << written.reason.toStdString();
        EXPECT_FALSE(written.nameTaken);
        EXPECT_GT(QFileInfo(fresh).size(), 0);
        QFile::remove(fresh);
        QFile::remove(path);
        EXPECT_TRUE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << "nothing else is left";
    }
}

// Lowers ImageMagick's resource limits for the scope, to reach its refusals
// with small pictures. A program may lower them, never raise them above the
// machine's policy, so the old values come back as they were.
class LoweredMagickLimits {
  public:
    // Records the current width, area and disk limits, so the caller may then lower any of them.
    LoweredMagickLimits()
        : m_width(Magick::ResourceLimits::width()),
          m_area(Magick::ResourceLimits::area()),
          m_disk(Magick::ResourceLimits::disk()) {}
    // Puts back the recorded limits, so the tests that follow run with the machine's own settings
    // again.
    ~LoweredMagickLimits() {
        Magick::ResourceLimits::width(m_width);
        Magick::ResourceLimits::area(m_area);
        Magick::ResourceLimits::disk(m_disk);
    }
    // Not copyable, so the limits are restored exactly once, when this scope ends.
    LoweredMagickLimits(const LoweredMagickLimits&) = delete;
    LoweredMagickLimits& operator=(const LoweredMagickLimits&) = delete;

  private:
    MagickCore::MagickSizeType m_width;
    MagickCore::MagickSizeType m_area;
    MagickCore::MagickSizeType m_disk;
};

// The width limit is tried at 100 and 101 pixels. Then area and disk are set too small for any
// pixel cache. Each refusal must come back as a reason string and leave no file.
TEST(WritePicture, ImageMagicksRefusalIsAReasonNotACrash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("x.sgi"));
    // Loads ImageMagick the way the writer does, so that its start-up does
    // not undo the lowered limits.
    ASSERT_TRUE(writePicture(makePicture(2, 2), path, PictureFormat::Sgi).ok);
    ASSERT_TRUE(QFile::remove(path));
    {
        const LoweredMagickLimits lowered;
        Magick::ResourceLimits::width(100);
        // Fails here if the machine's policy already allows less than 100, because a program can
        // only lower it.
        ASSERT_EQ(Magick::ResourceLimits::width(), 100u);
        EXPECT_TRUE(writePicture(makePicture(100, 2), path, PictureFormat::Sgi).ok);
        ASSERT_TRUE(QFile::remove(path));
        // 101 is one past the lowered width. The reason must give 100 and ImageMagick's current
        // height limit.
        const WriteOutcome tooWide = writePicture(makePicture(101, 2), path, PictureFormat::Sgi);
        EXPECT_FALSE(tooWide.ok);
        EXPECT_EQ(tooWide.reason,
                  QStringLiteral("图片太大，这台电脑的 ImageMagick 设置最多允许 100 × %1 像素")
                      .arg(Magick::ResourceLimits::height()));
    }
    {
        // Neither in memory (area) nor on the disk: no pixel cache at all.
        const LoweredMagickLimits lowered;
        // 20 x 20 is 400 pixels, above the area limit of 100. The disk limit is also 100, so the
        // cache cannot move to disk either.
        Magick::ResourceLimits::area(100);
        Magick::ResourceLimits::disk(100);
        const WriteOutcome noCache = writePicture(makePicture(20, 20), path, PictureFormat::Pcx);
        EXPECT_FALSE(noCache.ok);
        EXPECT_EQ(noCache.reason, QStringLiteral("ImageMagick 的资源不足，无法转换这么大的图片"));
    }
    EXPECT_EQ(entriesIn(dir.path()), QStringList());
    // The same 20 x 20 PCX now saves, which shows the destructor restored the limits.
    EXPECT_TRUE(writePicture(makePicture(20, 20), path, PictureFormat::Pcx).ok) << "the limits are back";
}

// A 256 KiB tmpfs of our own: full after a few hundred kilobytes.
class SmallDiskTest : public testing::Test {
  protected:
    // Skips the test when the tmpfs cannot be mounted, for example without root.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_disk = m_dir.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkdir(m_disk));
        if (::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a 256 KiB tmpfs here (" << std::strerror(errno)
                         << "); mounting needs root";
        }
        // Set only after a successful mount, so TearDown never unmounts a folder it did not mount.
        m_mounted = true;
    }
    void TearDown() override {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
        }
    }
    QString onDisk(const QString& name) const { return QDir(m_disk).filePath(name); }

    QTemporaryDir m_dir;
    QString m_disk;
    bool m_mounted = false;
    // About 2 MB in any of the formats below: several times the disk.
    PictureBytes m_big = imageToPicture(noisePicture(1000, 700));
    PictureBytes m_small = imageToPicture(samplePicture());
};

// For each format a small picture that fits the disk is written first. The big one then fails both
// over it and under a new name. Each failure must give the disk-full reason, keep the small file
// byte for byte and leave only that file. The file is then removed, so the next format starts with
// an empty disk.
TEST_F(SmallDiskTest, APictureTooBigForTheDiskLeavesNothingAndTheOldFileAsItWas) {
    const std::pair<PictureFormat, const char*> cases[] = {{PictureFormat::Bmp, "bmp"},
                                                           {PictureFormat::Jpeg, "jpg"},
                                                           {PictureFormat::Png, "png"},
                                                           {PictureFormat::Sgi, "sgi"}};
    for (const auto& [format, extension] : cases) {
        SCOPED_TRACE(extension);
        const QString name = QStringLiteral("shot.") + QString::fromUtf8(extension);
        ASSERT_TRUE(writePicture(m_small, onDisk(name), format).ok);
        const QByteArray before = fileBytes(onDisk(name));
        ASSERT_FALSE(before.isEmpty());

        const WriteOutcome replaced = writePicture(m_big, onDisk(name), format);
        EXPECT_FALSE(replaced.ok);
        EXPECT_EQ(replaced.reason, QStringLiteral("磁盘空间不足"));
        EXPECT_EQ(fileBytes(onDisk(name)), before);

        const WriteOutcome fresh = writePicture(m_big, onDisk(QStringLiteral("new.") + extension), format);
        EXPECT_FALSE(fresh.ok);
        EXPECT_EQ(fresh.reason, QStringLiteral("磁盘空间不足"));
        EXPECT_EQ(entriesIn(m_disk), QStringList{name}) << "no temporary or partial file";
        ASSERT_TRUE(QFile::remove(onDisk(name)));
    }
}

// Through SavePicture the disk-full reason reaches the error dialog, after the path. The disk
// stays empty.
TEST_F(SmallDiskTest, TheSaveCommandTellsTheDiskIsFull) {
    ScriptedDialogs dialogs;
    const QString path = onDisk(QStringLiteral("shot.png"));
    dialogs.chooseFile(path);
    EXPECT_EQ(SavePicture(pictureToImage(m_big), dialogs, nullptr, placesBeside(m_dir.path())),
              SaveOutcome::Failed);
    ASSERT_EQ(dialogs.calls.back().kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(dialogs.calls.back().text, QStringLiteral("图片保存失败：%1\n磁盘空间不足").arg(path));
    EXPECT_EQ(entriesIn(m_disk), QStringList());
}

// After the remount the disk takes no writes. Replacing the file must fail with the read-only
// reason, and the disk must keep exactly the old file.
TEST_F(SmallDiskTest, AReadOnlyDiskIsToldAndTheOldFileKept) {
    const QString path = onDisk(QStringLiteral("shot.png"));
    ASSERT_TRUE(writePicture(m_small, path, PictureFormat::Png).ok);
    const QByteArray before = fileBytes(path);
    ASSERT_EQ(
        ::mount(nullptr, QFile::encodeName(m_disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const WriteOutcome outcome = writePicture(imageToPicture(noisePicture(5, 5)), path, PictureFormat::Png);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.reason, QStringLiteral("这个文件夹所在的磁盘是只读的"));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(entriesIn(m_disk), QStringList{QStringLiteral("shot.png")});
}

// The same picture is given in three QImage layouts (RGB32, ARGB32 and RGB888) and also as bytes.
// For every format in the table, the file from the image must equal the file from the bytes.
TEST(WritePicture, APictureAsTheScreenGaveItIsTheSameFileAsFromItsBmpBytes) {
    // The capture's picture goes to the writer as it is; the file must not
    // change for that, whatever the picture's own layout.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = samplePicture();
    const PictureBytes bytes = imageToPicture(picture);
    for (const QImage& given : {picture, picture.convertToFormat(QImage::Format_ARGB32),
                                picture.convertToFormat(QImage::Format_RGB888)}) {
        for (const FormatEntry& entry : formatTable()) {
            SCOPED_TRACE(std::string(entry.extension) + " from format " + std::to_string(given.format()));
            const QString fromImage =
                dir.filePath(QStringLiteral("image.") + QString::fromUtf8(entry.extension));
            const QString fromBytes =
                dir.filePath(QStringLiteral("bytes.") + QString::fromUtf8(entry.extension));
            ASSERT_TRUE(writePicture(given, fromImage, entry.format).ok);
            ASSERT_TRUE(writePicture(bytes, fromBytes, entry.format).ok);
            EXPECT_EQ(fileBytes(fromImage), fileBytes(fromBytes));
        }
    }
}

// Smooth slopes, hard edges, flat runs and noise side by side, so that
// every row filter wins somewhere, on both sides of its first pixel.
QImage mixedPicture(int width, int height) {
    QImage picture = noisePicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bands of 7 columns and 5 rows pick a pattern. For example, pixel (8, 0) gives (1 +
            // 0) % 4 = 1, the second pattern, and pixel (14, 5) gives 3, so its noise stays.
            switch ((x / 7 + y / 5) % 4) {
                case 0:
                    picture.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, (x + y) & 255));
                    break;
                case 1:
                    picture.setPixel(x, y, qRgb(255 - ((x * y) & 255), 7, (x * x + y) & 255));
                    break;
                case 2:
                    picture.setPixel(x, y, (x + y) % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                    break;
                default:
                    break;  // the noise stays
            }
        }
    }
    return picture;
}

// Pictures from 1 x 1 up to 700 x 600 must read back with pixels equal to the original. They are
// checked by Qt's PNG reader and by ImageMagick's pixel digest.
TEST(WritePicture, APngFileHoldsExactlyThePicturesPixels) {
    // Our own PNG encoder: its filters and chunks, read back by libpng
    // (through Qt) and by ImageMagick's reader. The 700 x 600 noise compresses to
    // more than one IDAT chunk.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QImage picture;
    };
    const Case cases[] = {
        {"one pixel", mixedPicture(1, 1)},
        {"one column", mixedPicture(1, 9)},
        {"one row", mixedPicture(11, 1)},
        {"two by two", mixedPicture(2, 2)},
        {"mixed", mixedPicture(203, 67)},
        {"sample", samplePicture()},
        {"noise, several chunks", noisePicture(700, 600)},
        {"black", QImage(64, 48, QImage::Format_RGB32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture = c.picture;
        // A new QImage's pixels are not set, so the black case is filled here, outside the table.
        if (std::strcmp(c.what, "black") == 0) {
            picture.fill(Qt::black);
        }
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        const WriteOutcome outcome = writePicture(picture, path, PictureFormat::Png);
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        QImageReader reader(path);
        const QImage read = reader.read();
        ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), picture);
        // ImageMagick's digest of the pixels, against Qt's own PNG of them.
        const QString reference = dir.filePath(QStringLiteral("reference.png"));
        // Qt's own PNG writer gives the reference file. identify's %# digest covers only the
        // pixels, so the two files must give the same digest even though their bytes differ.
        ASSERT_TRUE(QImageWriter(reference, "png").write(picture));
        const QString digest = QStringLiteral("%w %h %#");
        EXPECT_EQ(identify(path, digest), identify(reference, digest));
    }
}

}  // namespace
}  // namespace pixvane
