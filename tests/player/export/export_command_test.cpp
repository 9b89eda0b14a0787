// pixvane-export as a command, against what a hostile or careless caller
// hands it: files that are no regular files, huge files, arguments that
// look like Qt's options, a reader of its progress that goes away, and the
// messages it gives when it cannot do the job.

#include "player/export_protocol.h"
#include "recording_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

constexpr int kPatience = 20000;  // milliseconds for a helper that should end at once

// Builds a 64 × 48 recording: one random screen, then records − 1 changed 12 × 12 rectangles. Each
// rectangle sits at ((i·7) mod 50, (i·5) mod 30); for example, i = 8 gives (6, 10). Since x ≤ 49
// and y ≤ 29, every rectangle fits inside the screen.
Bytes smallRecording(int records = 3) {
    ScreenSequence s(64, 48, 11);
    std::vector<Screen> screens{s.fillRandom()};
    for (int i = 1; i < records; ++i) {
        screens.push_back(s.changeRect((i * 7) % 50, (i * 5) % 30, 12, 12));
    }
    return testing::record(64, 48, screens).file;
}

// The file is opened ReadWrite, which does not truncate, and writing starts at `at`. Writing at a
// large offset therefore leaves a hole of unwritten bytes in front. A failed ASSERT here returns
// only from this helper, and the calling test goes on.
void writeBytes(const QString& path, const Bytes& bytes, qint64 at = 0) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// The defaults are not finished, CrashExit and code -1, so a run whose fields were never filled in
// reads as a failure.
struct ExporterRun {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString errors;
};

// The helper itself, or the player's --export, which hands its arguments
// over to it.
const QStringList kExporter{QStringLiteral(PIXVANE_EXPORT)};
const QStringList kPlayerExport{QStringLiteral(PIXVANE_PLAYER), QStringLiteral("--export")};

// Starts program.first() with the rest of program followed by the arguments. With kPlayerExport,
// the player therefore gets --export before the test's own arguments. After kPatience without an
// exit, the process is killed and waited for again. This way it is not destroyed while still
// running, and ended records whether it finished by itself. Only standard error is kept.
ExporterRun runExporter(const QStringList& arguments, const QString& workingDirectory = {},
                        const QStringList& program = kExporter) {
    QProcess process;
    if (!workingDirectory.isEmpty()) {
        process.setWorkingDirectory(workingDirectory);
    }
    process.start(program.first(), program.mid(1) + arguments);
    ExporterRun run;
    run.ended = process.waitForFinished(kPatience);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
    }
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool hasChinese(const QString& text) {
    // Matches any character in the CJK Unified Ideographs block, U+4E00 to U+9FFF.
    return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

// The inputs are a FIFO with no writer, two character devices, a directory and a large sparse
// file. Each one must end normally with kExitBadRecording and a Chinese message that names the
// input. ASSERT on ended catches a helper that blocks on the FIFO or keeps reading a device
// forever.
TEST(ExportCommand, RefusesEverythingButARegularFileWithoutWaitingOrReadingIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.exe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // 600 MB of nothing: refused from its end, not read whole first.
    const QString sparse = dir.filePath(QStringLiteral("sparse.exe"));
    ASSERT_TRUE(QFile(sparse).open(QIODevice::WriteOnly));
    // 600 << 20 is 629,145,600 bytes. resize extends the file without writing data, so it is
    // sparse and reads as zeros.
    ASSERT_TRUE(QFile::resize(sparse, qint64{600} << 20));
    for (const QString& input :
         {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), dir.path(), sparse}) {
        SCOPED_TRACE(input.toStdString());
        const ExporterRun run = runExporter({input, dir.filePath(QStringLiteral("o.mp4"))});
        ASSERT_TRUE(run.ended) << "the helper hangs";
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.code, exporting::kExitBadRecording);
        EXPECT_TRUE(run.errors.contains(input)) << run.errors.toStdString();
        EXPECT_TRUE(hasChinese(run.errors)) << run.errors.toStdString();
    }
    rusage usage{};
    // RUSAGE_CHILDREN reports the largest peak among all waited-for children of this process, in
    // kilobytes on Linux. The limit is about 300 MiB, which is half the sparse file, so a helper
    // that loaded it whole would fail.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 300 * 1024) << "kB at the peak of a helper";
    // A refused input must not leave even an empty output behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("o.mp4"))));
}

// The recording is written at offset 1 << 30 (1,073,741,824 bytes), with a hole in front of it.
// Export must still succeed, and the 300 MiB peak shows the gigabyte was not loaded.
TEST(ExportCommand, ReadsOnlyTheRecordingAtTheEndOfAHugeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.exe"));
    // A recording behind a gigabyte of something else: it plays, and the
    // gigabyte in front of it is never read.
    writeBytes(path, smallRecording(), qint64{1} << 30);
    const QString output = dir.filePath(QStringLiteral("o.apng"));
    const ExporterRun run = runExporter({path, output});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.code, exporting::kExitWritten) << run.errors.toStdString();
    EXPECT_GT(QFileInfo(output).size(), 0);
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 300 * 1024) << "kB at the helper's peak";
}

// The folder holds r.exe and a recording literally named -platform. Only "--" makes a Qt-looking
// word count as a file name, and --progress-lines may come before "--". Each case where a Qt
// option name takes the place of a file must fail with kExitCannotWrite and a Chinese message
// instead of being consumed.
TEST(ExportCommand, QtTakesNoneOfTheArguments) {
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("r.exe")), smallRecording());
    // A recording named like Qt's options is a recording after "--".
    writeBytes(dir.filePath(QStringLiteral("-platform")), smallRecording());
    struct Case {
        QStringList arguments;
        int code;
        const char* output;  // made when the code is 0
    };
    const Case cases[] = {
        {{QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("a.mp4")},
         exporting::kExitWritten,
         "a.mp4"},
        {{QStringLiteral("r.exe"), QStringLiteral("-platform"), QStringLiteral("b.mp4")},
         exporting::kExitCannotWrite,
         nullptr},
        {{QStringLiteral("-reverse"), QStringLiteral("r.exe"), QStringLiteral("c.mp4")},
         exporting::kExitCannotWrite,
         nullptr},
        {{QStringLiteral("-style"), QStringLiteral("X"), QStringLiteral("r.exe"), QStringLiteral("d.mp4")},
         exporting::kExitCannotWrite,
         nullptr},
        {{QStringLiteral("--progress-lines"), QStringLiteral("--"), QStringLiteral("r.exe"),
          QStringLiteral("e.apng")},
         exporting::kExitWritten,
         "e.apng"},
    };
    // Every case runs twice: once against the helper directly and once through the player's
    // --export.
    for (const QStringList& program : {kExporter, kPlayerExport}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((program + c.arguments).join(QLatin1Char(' ')).toStdString());
            const ExporterRun run = runExporter(c.arguments, dir.path(), program);
            ASSERT_TRUE(run.ended);
            EXPECT_EQ(run.status, QProcess::NormalExit);
            EXPECT_EQ(run.code, c.code) << run.errors.toStdString();
            if (c.output != nullptr) {
                EXPECT_GT(QFileInfo(dir.filePath(QString::fromUtf8(c.output))).size(), 0);
            } else {
                EXPECT_TRUE(hasChinese(run.errors)) << run.errors.toStdString();
            }
        }
        // Nothing was written under a name that was meant as an option.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
        ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("a.mp4"))));
        ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("e.apng"))));
    }
}

// 200 records make the export long enough that head quits in the middle of it.
TEST(ExportCommand, AReaderOfTheProgressThatGoesAwayStopsTheExport) {
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("r.exe"));
    writeBytes(recording, smallRecording(200));
    const QString output = dir.filePath(QStringLiteral("o.apng"));
    // `head` leaves after three lines; the helper's next line finds the pipe
    // closed. The helper's own exit code is what counts.
    QProcess shell;
    // $0, $1 and $2 are the words after the bash -c script. PIPESTATUS[0] is the first command's
    // status, so the shell exits with the helper's code instead of head's.
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("\"$0\" --progress-lines \"$1\" \"$2\" | head -n 3 >/dev/null; "
                                "exit ${PIPESTATUS[0]}"),
                 QStringLiteral(PIXVANE_EXPORT), recording, output});
    ASSERT_TRUE(shell.waitForFinished(kPatience));
    EXPECT_EQ(shell.exitCode(), exporting::kExitCancelled) << shell.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));
    // Listing hidden files too shows that no dot-named leftover remains beside the recording.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.exe")});
}

// Where no unnamed file can be had (here: no /proc to name it through at the
// end), the part file is a new one under a random name, made exclusively:
// a link planted under the old fixed name is not followed, and the file is
// gone whichever way the export ends.
TEST(ExportCommand, APartFileWithANameIsNewExclusiveAndRemovedToo) {
    // This probe mounts tmpfs over /proc in a throwaway mount namespace. A non-zero result means
    // the test cannot hide /proc, so it is skipped.
    if (QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount -t tmpfs none /proc")}) != 0) {
        GTEST_SKIP() << "cannot hide /proc in a mount namespace of our own (needs root)";
    }
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("r.exe"));
    writeBytes(recording, smallRecording(200));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeBytes(victim, testing::bytesOf("keep me"));
    const QString output = dir.filePath(QStringLiteral("o.apng"));
    // Plants a symlink from the fixed part-file name to victim. Writing through the link would
    // change "keep me".
    ASSERT_TRUE(QFile::link(victim, output + QStringLiteral(".part")));
    struct Case {
        const char* what;
        const char* pipeline;  // after the exporter's own command
        int code;
        bool written;
    };
    const Case cases[] = {
        {"written", "", exporting::kExitWritten, true},
        {"its progress reader gone", " --progress-lines \"$1\" \"$2\" | head -n 3 >/dev/null",
         exporting::kExitCancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's output so each case starts without one.
        QFile::remove(output);
        // For the written case, the script becomes: mount … && "$0" "$1" "$2"; exit
        // ${PIPESTATUS[0]}. For the other case, the pipeline into head follows "$0". In both,
        // /proc is hidden only inside this namespace.
        const QString command = QStringLiteral("mount -t tmpfs none /proc && \"$0\"") +
                                (QString::fromUtf8(c.pipeline).isEmpty() ? QStringLiteral(" \"$1\" \"$2\"")
                                                                         : QString::fromUtf8(c.pipeline)) +
                                QStringLiteral("; exit ${PIPESTATUS[0]}");
        QProcess shell;
        shell.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("bash"), QStringLiteral("-c"), command,
                     QStringLiteral(PIXVANE_EXPORT), recording, output});
        ASSERT_TRUE(shell.waitForFinished(kPatience));
        EXPECT_EQ(shell.exitCode(), c.code) << shell.readAllStandardError().toStdString();
        QFile kept(victim);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // An unchanged victim shows the planted link was not followed.
        EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
        // The output must be a regular file, not a symlink, exactly when the case expects it
        // written.
        EXPECT_EQ(QFileInfo(output).isFile() && !QFileInfo(output).isSymLink(), c.written);
        // The list is sorted by name and includes system entries. The planted link is the only
        // part-named entry, so no randomly named part file is left. The written case prepends
        // o.apng, which sorts first.
        QStringList expected{QStringLiteral("o.apng.part"), QStringLiteral("r.exe"),
                             QStringLiteral("victim")};
        if (c.written) {
            expected.prepend(QStringLiteral("o.apng"));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  expected);
    }
}

TEST(ExportCommand, MessagesAreChineseNameTheFileAndTellTheRealCause) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.exe"));
    writeBytes(good, smallRecording());
    const QString huge = dir.filePath(QStringLiteral("huge.exe"));
    // A recording whose header claims a 32767 × 32767 screen, with no records.
    writeBytes(huge, testing::assembleFile(32767, 32767, 0, {}));
    const QString narrow = dir.filePath(QStringLiteral("narrow.exe"));
    {
        Bytes raw;
        testing::appendRecord(raw, FrameRecord{0, 0, 0, 1});
        testing::appendSpan(raw, 55, Bytes(3, 200));
        // A one-record recording on a 1 × 48 screen. MP4 refuses it, while GIF and APNG take it.
        writeBytes(narrow, testing::assembleFile(1, 48, 0, {raw}));
    }
    struct Case {
        const char* what;
        QString recording;
        QString output;
        int code;
        QString named;   // the file the message is about
        QString reason;  // a part of the reason it gives
    };
    const Case cases[] = {
        {"screen size no recording can have", huge, dir.filePath(QStringLiteral("a.mp4")),
         exporting::kExitBadRecording, huge, QStringLiteral("32767 × 32767")},
        {"a recording one pixel wide", narrow, dir.filePath(QStringLiteral("b.mp4")),
         exporting::kExitCannotWrite, narrow, QStringLiteral("1 × 48")},
        {"an output without an extension", good, QStringLiteral("/dev/full"), exporting::kExitCannotWrite,
         QStringLiteral("/dev/full"), QStringLiteral(".mp4")},
        {"a folder that does not exist", good, dir.filePath(QStringLiteral("gone/c.mp4")),
         exporting::kExitCannotWrite, dir.filePath(QStringLiteral("gone/c.mp4")), QStringLiteral("不存在")},
        {"no such recording", dir.filePath(QStringLiteral("missing.exe")),
         dir.filePath(QStringLiteral("d.mp4")), exporting::kExitBadRecording,
         dir.filePath(QStringLiteral("missing.exe")), QStringLiteral("不存在")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExporterRun run = runExporter({c.recording, c.output});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.code, c.code);
        // The player shows the last line.
        const QString last = run.errors.trimmed().section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(last.contains(c.named)) << last.toStdString();
        EXPECT_TRUE(last.contains(c.reason)) << last.toStdString();
        EXPECT_TRUE(hasChinese(last)) << last.toStdString();
        EXPECT_FALSE(last.contains(QStringLiteral(": :"))) << last.toStdString();
    }
    // The advice for the narrow recording holds.
    for (const char* name : {"narrow.gif", "narrow.apng"}) {
        SCOPED_TRACE(name);
        const ExporterRun run = runExporter({narrow, dir.filePath(QString::fromUtf8(name))});
        EXPECT_EQ(run.code, exporting::kExitWritten) << run.errors.toStdString();
    }
}

}  // namespace
}  // namespace pixvane
