// Exported videos read back with FFmpeg's own decoders: the lossless APNG
// frame for frame against what the player shows, MP4 and WebM with one frame
// per moment of the recording, and the failures that must leave no file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "player/export/video_export.h"
#include "player/player_board.h"
#include "recording/format/recording_reader.h"
#include "recording_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

// What the player shows at the end of each moment (`tick` milliseconds
// long): the frame and the pointer.
std::vector<QImage> expectedFrames(const Bytes& file, int tick = 1) {
    std::vector<QImage> frames;
    RecordingReader reader;
    EXPECT_EQ(reader.open(file), ReadError::None);
    const QImage pointer = PlayerBoard::pointerPicture();
    while (const auto record = reader.nextRecord()) {
        const auto next = reader.peekRecord();
        if (next && next->time / tick == record->time / tick) continue;
        QImage frame(reader.width(), reader.height(), QImage::Format_RGB32);
        for (int y = 0; y < reader.height(); ++y) {
            const std::uint8_t* row =
                reader.pixels().data() + static_cast<std::size_t>(reader.height() - 1 - y) *
                                             static_cast<std::size_t>(reader.width()) * 3;
            for (int x = 0; x < reader.width(); ++x)
                frame.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        }
        QPainter(&frame).drawImage(record->pointerX, record->pointerY, pointer);
        frames.push_back(frame);
    }
    return frames;
}

struct Decoded {
    std::vector<QImage> frames;
    std::vector<std::int64_t> milliseconds;
};

// Every frame of `path` as RGB32, with its time.
Decoded decode(const QString& path) {
    Decoded out;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0) return out;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closeFormat(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return out;
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> freeContext(
        context, [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    if (avcodec_open2(context, codec, nullptr) < 0) return out;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVRational base = format->streams[stream]->time_base;
    const auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            SwsContext* sws = sws_getContext(
                frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            std::uint8_t* data[] = {image.bits()};
            const int stride[] = {static_cast<int>(image.bytesPerLine())};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, data, stride);
            sws_freeContext(sws);
            out.frames.push_back(image);
            out.milliseconds.push_back(av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1000}));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(context, packet);
            take();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    take();
    av_packet_free(&packet);
    av_frame_free(&frame);
    return out;
}

// A small recording: changes, a pointer-only move, and a frame split in two
// records (one moment).
Bytes sampleRecording(std::vector<std::int32_t>* times = nullptr) {
    ScreenSequence s(64, 48, 5);
    std::vector<Screen> screens;
    screens.push_back(s.fillRandom());
    screens.push_back(s.changeRect(10, 10, 20, 12));
    screens.push_back(s.movePointer(30, 20));
    screens.push_back(s.changeRect(40, 30, 10, 10));
    if (times) {
        for (const Screen& screen : screens) times->push_back(screen.time);
    }
    return testing::record(64, 48, screens).file;
}

QString writeRecording(const QTemporaryDir& dir, const Bytes& bytes) {
    const QString path = dir.filePath(QStringLiteral("r.exe"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

TEST(VideoExport, ApngFramesArePixelIdenticalToWhatThePlayerShowsAtTheirTimes) {
    QTemporaryDir dir;
    std::vector<std::int32_t> times;
    const Bytes recording = sampleRecording(&times);
    const QString output = dir.filePath(QStringLiteral("out.apng"));
    const ExportResult result = exportRecording(recording, output);
    ASSERT_EQ(result.error, ExportError::None) << result.detail.toStdString();
    const std::vector<QImage> expected = expectedFrames(recording);
    EXPECT_EQ(result.frames, static_cast<int>(expected.size()));
    const Decoded decoded = decode(output);
    ASSERT_EQ(decoded.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded.frames[i], expected[i]);
    }
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".part")));
}

TEST(VideoExport, Mp4AndWebmHoldOneFramePerMomentAtTheRecordedTimes) {
    QTemporaryDir dir;
    std::vector<std::int32_t> times;
    const Bytes recording = sampleRecording(&times);
    for (const char* name : {"out.mp4", "out.webm"}) {
        SCOPED_TRACE(name);
        const QString output = dir.filePath(QString::fromUtf8(name));
        const ExportResult result = exportRecording(recording, output);
        ASSERT_EQ(result.error, ExportError::None) << result.detail.toStdString();
        const Decoded decoded = decode(output);
        ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(result.frames));
        EXPECT_EQ(decoded.frames.front().size(), QSize(64, 48));
        // Variable frame rate: the recorded times, not a fixed rate.
        std::vector<std::int64_t> expected;
        for (const std::int32_t t : times) expected.push_back(t);
        EXPECT_EQ(decoded.milliseconds.back() - decoded.milliseconds.front(),
                  expected.back() - expected.front());
    }
}

// A screen of a few flat colours, so that a 256-colour palette holds every
// one of them and the GIF must reproduce them exactly.
void fill(Screen& screen, int width, int x, int y, int w, int h, QRgb colour) {
    const int height = static_cast<int>(screen.pixels.size()) / (width * 3);
    for (int row = y; row < y + h; ++row) {
        std::uint8_t* line = screen.pixels.data() + static_cast<std::size_t>(height - 1 - row) * width * 3;
        for (int column = x; column < x + w; ++column) {
            line[3 * column] = static_cast<std::uint8_t>(qBlue(colour));
            line[3 * column + 1] = static_cast<std::uint8_t>(qGreen(colour));
            line[3 * column + 2] = static_cast<std::uint8_t>(qRed(colour));
        }
    }
}

TEST(VideoExport, GifShowsEachHundredthOfASecondAsItsLastRecordLeftIt) {
    constexpr int kWidth = 48;
    constexpr int kHeight = 32;
    std::vector<Screen> screens;
    Screen screen{Bytes(static_cast<std::size_t>(kWidth) * kHeight * 3), PointerPosition{2, 2}, 0};
    fill(screen, kWidth, 0, 0, kWidth, kHeight, qRgb(30, 60, 200));
    screens.push_back(screen);
    fill(screen, kWidth, 5, 5, 20, 10, qRgb(250, 200, 0));
    screen.time = 40;
    screens.push_back(screen);
    // Three milliseconds later: the same hundredth, so only this one is seen.
    fill(screen, kWidth, 5, 5, 20, 10, qRgb(0, 180, 90));
    screen.time = 43;
    screens.push_back(screen);
    screen.pointer = PointerPosition{30, 12};
    screen.time = 100;
    screens.push_back(screen);
    fill(screen, kWidth, 20, 18, 28, 14, qRgb(240, 240, 240));
    screen.time = 250;
    screens.push_back(screen);
    const Bytes recording = testing::record(kWidth, kHeight, screens).file;

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.gif"));
    std::vector<double> progress;
    const ExportResult result = exportRecording(recording, output, [&](double done) {
        progress.push_back(done);
        return true;
    });
    ASSERT_EQ(result.error, ExportError::None) << result.detail.toStdString();
    const std::vector<QImage> expected = expectedFrames(recording, 10);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(result.frames, 4);
    const Decoded decoded = decode(output);
    ASSERT_EQ(decoded.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded.frames[i], expected[i]);
    }
    EXPECT_EQ(decoded.milliseconds, (std::vector<std::int64_t>{0, 40, 100, 250}));
    // Both passes report, in order, ending at the whole.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST(VideoExport, FailuresLeaveNoFileUnderTheTargetName) {
    QTemporaryDir dir;
    const Bytes recording = sampleRecording();
    struct Case {
        const char* what;
        Bytes input;
        QString output;
        ExportError error;
    };
    const Case cases[] = {
        {"unknown extension", recording, dir.filePath(QStringLiteral("out.avi")), ExportError::UnknownFormat},
        {"no recording", Bytes(100, 7), dir.filePath(QStringLiteral("out.mp4")), ExportError::NotARecording},
        {"folder that does not exist", recording, dir.filePath(QStringLiteral("gone/out.mp4")),
         ExportError::WriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExportResult result = exportRecording(c.input, c.output);
        EXPECT_EQ(result.error, c.error) << result.detail.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.output));
        EXPECT_FALSE(QFileInfo::exists(c.output + QStringLiteral(".part")));
    }
    // Cancelled half way: nothing either.
    const QString output = dir.filePath(QStringLiteral("cancelled.apng"));
    EXPECT_EQ(exportRecording(recording, output, [](double) { return false; }).error, ExportError::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(VideoExport, ADamagedRecordingExportsWhatPlaysAndSaysWhatWasLeftOut) {
    QTemporaryDir dir;
    ScreenSequence s(32, 24, 8);
    // Random screens: one record per chunk, none drawing on another.
    std::vector<Screen> screens = {s.fillRandom(), s.fillRandom(), s.fillRandom()};
    Bytes recording = testing::record(32, 24, screens, 0).file;  // one frame per chunk
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(recording, layout), ReadError::None);
    const auto pieces = splitChunks(recording, layout.chunkRegion);
    ASSERT_GE(pieces.size(), 3u);
    recording[pieces[2].offset + pieces[2].size / 2] ^= 0x10;
    const QString output = dir.filePath(QStringLiteral("damaged.apng"));
    const ExportResult result = exportRecording(recording, output);
    ASSERT_EQ(result.error, ExportError::None);
    EXPECT_EQ(result.skippedChunks, 1u);
    EXPECT_EQ(decode(output).frames.size(), 2u);
}

TEST(VideoExport, APlantedLinkBesideTheTargetIsNeverFollowed) {
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeRecording(dir, testing::bytesOf("keep me"));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("r.exe")), victim));
    const QString output = dir.filePath(QStringLiteral("out.mp4"));
    const QString planted = output + QStringLiteral(".part");
    ASSERT_TRUE(QFile::link(victim, planted));
    const ExportResult result = exportRecording(sampleRecording(), output);
    ASSERT_EQ(result.error, ExportError::None) << result.detail.toStdString();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(output).isSymLink());
    EXPECT_EQ(decode(output).frames.size(), static_cast<std::size_t>(result.frames));
    // Someone else's name is left alone, and nothing of ours stays behind.
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
        (QStringList{QStringLiteral("out.mp4"), QStringLiteral("out.mp4.part"), QStringLiteral("victim")}));
}

// Records every millisecond, as a crafted file can have them, then a pause
// and two records far apart: a frame per 60 Hz display frame at most, the
// sparse records at their own times, and progress that follows the
// recorded time although the whole recording is one chunk.
TEST(VideoExport, FramesComeAtMostOnePerDisplayFrameAtTheirRecordedTimes) {
    constexpr int kBusy = 3000;  // records, 1 ms apart
    Bytes raw;
    for (int i = 0; i < kBusy; ++i) {
        testing::appendRecord(raw, FrameRecord{static_cast<std::int16_t>(i % 40), 3, i, 0});
    }
    testing::appendRecord(raw, FrameRecord{5, 5, 5000, 0});
    testing::appendRecord(raw, FrameRecord{6, 6, 5300, 0});
    const Bytes recording = testing::assembleFile(32, 24, 5300, {raw});
    QTemporaryDir dir;
    for (const char* name : {"out.mp4", "out.gif"}) {
        SCOPED_TRACE(name);
        const QString output = dir.filePath(QString::fromUtf8(name));
        std::vector<double> progress;
        const ExportResult result = exportRecording(recording, output, [&](double done) {
            progress.push_back(done);
            return true;
        });
        ASSERT_EQ(result.error, ExportError::None) << result.detail.toStdString();
        const Decoded decoded = decode(output);
        ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(result.frames));
        ASSERT_GE(decoded.milliseconds.size(), 3u);
        // 3 s of records every millisecond: no more frames than a 60 Hz
        // screen shows in that time, and none closer than its frame.
        EXPECT_LE(result.frames, kBusy * 60 / 1000 + 1 + 2);
        EXPECT_GE(result.frames, kBusy * 50 / 1000);
        for (std::size_t i = 1; i < decoded.milliseconds.size(); ++i) {
            EXPECT_GE(decoded.milliseconds[i] - decoded.milliseconds[i - 1], 16) << i;
        }
        // Times from the first frame, which is at 0.
        const std::vector<std::int64_t> tail{decoded.milliseconds.end()[-2] - decoded.milliseconds.front(),
                                             decoded.milliseconds.back() - decoded.milliseconds.front()};
        EXPECT_EQ(tail, (std::vector<std::int64_t>{5000, 5300}));
        // Progress by recorded time: a single chunk moves in many small steps.
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_LT(progress.front(), 0.01);
        const auto halfWay = std::lower_bound(progress.begin(), progress.end(), 0.5);
        ASSERT_NE(halfWay, progress.end());
        EXPECT_LT(*halfWay, 0.6) << "no jump from the start to the end";
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    }
}

// How long a video lasts: the end of its last frame, as the container says
// it (the format's duration, or its last packet's end), in milliseconds.
std::int64_t lengthOf(const QString& path) {
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0) return -1;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closeFormat(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    avformat_find_stream_info(format, nullptr);
    std::int64_t end = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVRational base = format->streams[packet->stream_index]->time_base;
        end = std::max(end, av_rescale_q(packet->pts + packet->duration, base, AVRational{1, 1000}));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        end = std::max(end, av_rescale(format->duration, 1000, AV_TIME_BASE));
    }
    return end;
}

// Every recording the reader takes exports in all four formats, lasting what
// the recording lasts: one whose last picture is held until its stop (a
// last record without change), and one from before recordings held their
// first picture, which has no record at all.
TEST(VideoExport, EveryReadableRecordingExportsInAllFourFormatsAndLastsItsDuration) {
    constexpr int kWidth = 32;
    constexpr int kHeight = 24;
    const auto row = [](int y, std::uint8_t value) {
        return std::pair{static_cast<std::int32_t>(55 + y * kWidth * 3), Bytes(kWidth * 3, value)};
    };
    Bytes held;
    testing::appendRecord(held, FrameRecord{-32768, -32768, 0, 1});
    const auto first = row(3, 200);
    testing::appendSpan(held, first.first, first.second);
    testing::appendRecord(held, FrameRecord{-32768, -32768, 300, 1});
    const auto second = row(10, 90);
    testing::appendSpan(held, second.first, second.second);
    testing::appendRecord(held, FrameRecord{-32768, -32768, 4300, 0});
    struct Case {
        const char* what;
        Bytes recording;
        int frames;
        std::int64_t length;     // at least
        std::int64_t maxLength;  // at most
    };
    const Case cases[] = {
        // To the display frame (GIF: 20 ms) the duration ends in.
        {"the last picture held until the stop", testing::assembleFile(kWidth, kHeight, 4300, {held}), 2,
         4300, 4300 + exportSlotMilliseconds(10)},
        // One still picture, as short as the format keeps one (FFmpeg reads
        // a one-frame APNG at its default 25 pictures a second).
        {"no record at all", testing::assembleFile(kWidth, kHeight, 0, {}), 1, 1, 40},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        for (const char* name : {"out.mp4", "out.webm", "out.gif", "out.apng"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            const QString output = dir.filePath(QString::fromUtf8(name));
            const ExportResult result = exportRecording(c.recording, output);
            ASSERT_EQ(result.error, ExportError::None) << result.detail.toStdString();
            EXPECT_EQ(result.frames, c.frames);
            const Decoded decoded = decode(output);
            ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(c.frames));
            EXPECT_EQ(decoded.frames.front().size(), QSize(kWidth, kHeight));
            const std::int64_t length = lengthOf(output);
            EXPECT_GE(length, c.length);
            EXPECT_LE(length, c.maxLength);
            QFile::remove(output);
        }
    }
}

// Where the recording does not know the pointer, the video shows none: the
// frames are the recorded pixels alone.
TEST(VideoExport, AnUnknownPointerIsNotDrawn) {
    ScreenSequence s(40, 30, 3);
    Screen screen = s.fillRandom();
    screen.pointer = PointerPosition{-32768, -32768};
    const Bytes recording = testing::record(40, 30, {screen}).file;
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.apng"));
    ASSERT_EQ(exportRecording(recording, output).error, ExportError::None);
    const Decoded decoded = decode(output);
    ASSERT_EQ(decoded.frames.size(), 1u);
    QImage pixels(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y) {
        const std::uint8_t* line = screen.pixels.data() + static_cast<std::size_t>(29 - y) * 40 * 3;
        for (int x = 0; x < 40; ++x)
            pixels.setPixel(x, y, qRgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]));
    }
    EXPECT_EQ(decoded.frames.front(), pixels);
}

TEST(VideoExport, TheCommandLineExitCodes) {
    QTemporaryDir dir;
    const QString recording = writeRecording(dir, sampleRecording());
    struct Case {
        QStringList arguments;
        int code;
    };
    const Case cases[] = {
        {{recording, dir.filePath(QStringLiteral("ok.mp4"))}, 0},
        {{dir.filePath(QStringLiteral("missing.exe")), dir.filePath(QStringLiteral("x.mp4"))}, 1},
        {{recording, dir.filePath(QStringLiteral("x.avi"))}, 2},
        {{recording}, 2},
    };
    // The helper itself, and the player's --export that hands over to it.
    for (const QStringList& program :
         {QStringList{QStringLiteral(PIXVANE_EXPORT)},
          QStringList{QStringLiteral(PIXVANE_PLAYER), QStringLiteral("--export")}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((program + c.arguments).join(QLatin1Char(' ')).toStdString());
            QProcess process;
            process.start(program.first(), program.mid(1) + c.arguments);
            ASSERT_TRUE(process.waitForFinished(60000));
            EXPECT_EQ(process.exitCode(), c.code);
            if (c.code != 0) {
                EXPECT_FALSE(process.readAllStandardError().isEmpty()) << "a failure says why";
            }
        }
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ok.mp4"))).size() > 0);
        QFile::remove(dir.filePath(QStringLiteral("ok.mp4")));
    }
}

}  // namespace
}  // namespace pixvane
