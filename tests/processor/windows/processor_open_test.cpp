// Opening picture files in the processor: damaged files are told and, when
// nothing of the picture is left, refused; only regular files are read, and
// nothing waits on a FIFO or a device.
#include "processor_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace pixvane::test {
namespace {

// The bytes of a file written by Qt's encoder for `format`.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// A 24-bit BMP header: `height` negative for rows stored top-down.
QByteArray bmpHeader(int width, int height, quint32 pixelOffset, quint32 fileSize) {
    QByteArray header(54, '\0');
    const auto put = [&header](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, fileSize);
    put(10, pixelOffset);
    put(14, 40);
    put(18, static_cast<quint32>(width));
    put(22, static_cast<quint32>(height));
    header[26] = 1;
    header[28] = 24;
    return header;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Pixels equal to `colour` in `image`'s rows [from, to).
int rowsOfColour(const QImage& image, int from, int to, QRgb colour) {
    int rows = 0;
    for (int y = from; y < to; ++y) {
        bool all = true;
        for (int x = 0; x < image.width() && all; ++x) all = image.pixel(x, y) == colour;
        rows += all ? 1 : 0;
    }
    return rows;
}

TEST_F(ProcessorTest, ADamagedPictureIsToldAndRefusedWhenNothingOfItIsLeft) {
    ProcessorWindow& w = open(asymmetricImage(40, 30));
    const QImage photo = asymmetricImage(160, 120);
    const QByteArray jpeg = encoded(photo, "jpg");
    // 24-bit rows of 100 pixels: 300 bytes, one whole row of the 4000 the
    // header claims.
    const QByteArray oneRow = bmpHeader(100, -4000, 54, 54 + 300) + QByteArray(300, '\x40');
    const QByteArray noRow = bmpHeader(200, -4000, 54, 54 + 300) + QByteArray(300, '\x40');
    const QByteArray farOffset = bmpHeader(10, 10, 0x7FFFFFFF, 54 + 320) + QByteArray(320, '\x40');
    const QByteArray png = encoded(photo, "png");
    // Bottom-up, the last rows of the file (the top of the picture) missing:
    // the 120-row picture keeps 45 whole rows.
    const QByteArray bmp = encoded(photo, "bmp");
    const QByteArray cutBmp = bmp.left(54 + 45 * 480 + 100);

    struct Case {
        const char* name;
        QByteArray bytes;
        bool shown;          // what is left is shown, with the warning
        const char* reason;  // in the message
    };
    const Case cases[] = {
        {"half.jpg", jpeg.left(jpeg.size() / 2), true, "图像数据中途中断"},
        {"headers.jpg", jpeg.left(jpeg.indexOf("\xff\xda") + 14), false, "没有可以显示的图像数据"},
        {"one-row.bmp", oneRow, true, "4000 行中只有 1 行完好"},
        {"no-row.bmp", noRow, false, "没有可以显示的图像数据"},
        {"far-offset.bmp", farOffset, false, "没有可以显示的图像数据"},
        {"cut.bmp", cutBmp, true, "120 行中只有 45 行完好"},
        {"cut.png", png.left(png.size() / 2), false, "文件已损坏"},
        // Over the allocation limit whichever way its rows are stored.
        {"huge-top-down.bmp", bmpHeader(16000, -16000, 54, 54 + 300) + QByteArray(300, '\x40'), false,
         "图片太大（16000 × 16000 像素）"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Qt writes no GIF; ImageMagick does (by full path: a `convert` earlier
    // on PATH may be something else).
    const QString pngPath = m_dir.filePath(QStringLiteral("photo.png"));
    const QString gifPath = m_dir.filePath(QStringLiteral("photo.gif"));
    ASSERT_TRUE(writeFile(pngPath, png));
    if (QProcess::execute(QStringLiteral("/usr/bin/convert"), {pngPath, gifPath}) == 0) {
        QFile gifFile(gifPath);
        ASSERT_TRUE(gifFile.open(QIODevice::ReadOnly));
        const QByteArray gif = gifFile.readAll();
        all.push_back({"half.gif", gif.left(gif.size() / 2), true, "图像数据中途中断"});
        all.push_back({"screen-only.gif", gif.left(13), false, "没有可以显示的图像数据"});
    } else {
        ADD_FAILURE() << "ImageMagick's convert is needed to make a GIF";
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        const QImage before = boardImage();
        m_dialogs.calls.clear();
        m_dialogs.chooseFile(path);
        w.onToolbarClick(ProcessorWindow::Open);
        ASSERT_EQ(m_dialogs.calls.size(), 2u) << "a message after the file dialog";
        const QString& message = m_dialogs.calls[1].text;
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        if (c.shown) {
            EXPECT_TRUE(message.contains(QStringLiteral("已损坏"))) << message.toStdString();
            EXPECT_NE(boardImage(), before);
        } else {
            EXPECT_EQ(boardImage(), before) << "refused: the picture before stays";
        }
    }
}

TEST_F(ProcessorTest, WhatIsMissingFromADamagedPictureIsShownGreyNotAsGarbage) {
    ProcessorWindow& w = open(QImage());
    const QImage photo = asymmetricImage(160, 120);
    const QByteArray bmp = encoded(photo, "bmp");
    struct Case {
        const char* name;
        QByteArray bytes;
        int realFrom, realTo;  // rows of the picture the file holds whole
    };
    const Case cases[] = {
        // Bottom-up: the file's first rows are the picture's last.
        {"cut.bmp", bmp.left(54 + 45 * 480 + 100), 120 - 45, 120},
    };
    constexpr QRgb kMissing = 0xFF808080u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        m_dialogs.chooseFile(path);
        w.onToolbarClick(ProcessorWindow::Open);
        const QImage shown = boardImage();
        ASSERT_EQ(shown.size(), photo.size());
        EXPECT_EQ(shown.copy(0, c.realFrom, 160, c.realTo - c.realFrom),
                  photo.copy(0, c.realFrom, 160, c.realTo - c.realFrom));
        EXPECT_EQ(rowsOfColour(shown, 0, c.realFrom, kMissing), c.realFrom);
        EXPECT_EQ(rowsOfColour(shown, c.realTo, 120, kMissing), 120 - c.realTo);
    }
}

TEST_F(ProcessorTest, SaveAsAsksBeforeKeepingADamagedPicture) {
    ProcessorWindow& w = open(QImage());
    const QByteArray jpeg = encoded(asymmetricImage(160, 120), "jpg");
    const QString damaged = m_dir.filePath(QStringLiteral("half.jpg"));
    ASSERT_TRUE(writeFile(damaged, jpeg.left(jpeg.size() / 2)));
    m_dialogs.chooseFile(damaged);
    w.onToolbarClick(ProcessorWindow::Open);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("已损坏"))) << w.windowTitle().toStdString();
    // Edits keep the mark: the picture still comes from the damaged file.
    w.onToolbarClick(ProcessorWindow::Negative);

    const QString target = m_dir.filePath(QStringLiteral("kept.png"));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        m_dialogs.calls.clear();
        m_dialogs.questionAnswers.push_back(keep);
        m_dialogs.chooseFile(target);
        w.onToolbarClick(ProcessorWindow::SaveAs);
        ASSERT_FALSE(m_dialogs.calls.empty());
        EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Question);
        EXPECT_TRUE(m_dialogs.calls[0].text.contains(damaged)) << m_dialogs.calls[0].text.toStdString();
        EXPECT_EQ(QFile::exists(target), keep);
        if (!keep) m_dialogs.fileAnswers.clear();
    }

    // A sound picture opened next is saved without a question.
    const QString good = m_dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(writeFile(good, encoded(asymmetricImage(20, 10), "png")));
    m_dialogs.chooseFile(good);
    w.onToolbarClick(ProcessorWindow::Open);
    EXPECT_FALSE(w.windowTitle().contains(QStringLiteral("已损坏")));
    m_dialogs.calls.clear();
    m_dialogs.chooseFile(m_dir.filePath(QStringLiteral("good-copy.png")));
    w.onToolbarClick(ProcessorWindow::SaveAs);
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::SaveFile);
}

// A FIFO, a device: opening them must neither wait for a writer nor read
// without end. A stuck open ends the test binary instead of hanging ctest.
TEST_F(ProcessorTest, OnlyRegularFilesAreOpenedAndNothingWaits) {
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ProcessorWindow& w = open(asymmetricImage(40, 30));
    const QImage before = boardImage();

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            std::fprintf(stderr, "opening a FIFO or a device did not return\n");
            std::_Exit(3);
        }
    });
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), m_dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        m_dialogs.calls.clear();
        m_dialogs.chooseFile(path);
        w.onToolbarClick(ProcessorWindow::Open);
        ASSERT_EQ(m_dialogs.calls.size(), 2u);
        EXPECT_EQ(m_dialogs.calls[1].text, QStringLiteral("无法打开图片文件 %1：这不是普通的文件").arg(path));
        EXPECT_EQ(boardImage(), before);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

}  // namespace
}  // namespace pixvane::test
