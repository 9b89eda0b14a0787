/*
 * Helpers for recorder tests. The PrintTo overloads let gtest print RecordingEnd and CaptureScope
 * values, and the image builders make black or seeded-noise screens. recordScript runs a Recorder
 * over a ScreenScript until it ends, hooking the stop into the script's last pass, and returns the
 * outcome and callback counts. readWholeFile then loads the written file, and expectReplays walks
 * it with RecordingReader, checking each record's pointer, time and following frame against the
 * expected list.
 */
#pragma once

// Running the recorder against a scripted screen and reading back the file.

#include "recording/format/recording_reader.h"
#include "recording/recorder/recorder.h"
#include "recording_test_support.h"
#include "scripted_screen.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace pixvane {

inline void PrintTo(RecordingEnd end, std::ostream* os) {
    switch (end) {
        case RecordingEnd::Stopped:
            *os << "Stopped";
            return;
        case RecordingEnd::CannotCreateFile:
            *os << "CannotCreateFile";
            return;
        case RecordingEnd::WriteFailed:
            *os << "WriteFailed";
            return;
        case RecordingEnd::ScreenSizeChanged:
            *os << "ScreenSizeChanged";
            return;
        case RecordingEnd::CannotReadScreen:
            *os << "CannotReadScreen";
            return;
        case RecordingEnd::ScreenNotRecordable:
            *os << "ScreenNotRecordable";
            break;
        case RecordingEnd::DesktopEnded:
            *os << "DesktopEnded";
            return;
    }
    *os << "RecordingEnd(" << static_cast<int>(end) << ")";
}

inline void PrintTo(CaptureScope scope, std::ostream* os) {
    *os << (scope == CaptureScope::Whole ? "Whole" : "Changes");
}

}  // namespace pixvane

namespace pixvane::testing {

inline QImage blackScreen(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

inline QImage noiseScreen(QSize size, std::uint32_t seed) {
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The alpha byte is forced opaque and the low 24 bits are random, so the same seed and
            // size always give the same screen.
            line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
        }
    }
    return image;
}

inline QImage withNoise(QImage image, const QRect& area, std::uint32_t seed) {
    std::mt19937 random(seed);
    // QRect's bottom() and right() are inclusive, hence the <= bounds: QRect(10, 10, 4, 4) covers
    // x and y from 10 to 13, which is 16 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
        }
    }
    return image;
}

inline Bytes readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unopenable file gives empty Bytes, the same result as an empty file.
        return {};
    }
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

// The test player, kept for the whole run: a recorder holds only a view of
// its player blocks.
inline std::span<const std::uint8_t> playerImageBlock() {
    // Built once, on the first call, and kept until the process ends, so the view returned here
    // stays valid for every recorder.
    static const Bytes image = testPlayerImage();
    return image;
}

// What a test saw of one recording.
struct Recorded {
    RecordingOutcome outcome;
    int finishingCalls = 0;
    int finishedCalls = 0;
    // Starts true, so it stays true if finished is never called.
    bool busyWhenFinished = true;
};

// Records `script` into `path` with a recorder of its own; the stop is
// requested in the last scripted pass.
inline Recorded recordScript(const std::shared_ptr<ScreenScript>& script, const QString& path,
                             RecorderOptions options = {},
                             std::span<const std::uint8_t> playerRuntime = defaultPlayerRuntime(),
                             std::span<const std::uint8_t> playerImage = {}) {
    Recorded recorded;
    // An empty playerImage falls back to the shared block from playerImageBlock().
    Recorder recorder(scriptedFactory(script), playerImage.empty() ? playerImageBlock() : playerImage,
                      playerRuntime, script->clock);
    // A hook the test set itself is kept, and the test must then request the stop on its own.
    if (!script->afterLastPass) {
        script->afterLastPass = [&recorder] { recorder.requestStop(); };
    }
    std::atomic<int> finishing{0};
    RecorderCallbacks callbacks;
    callbacks.finishing = [&finishing] { ++finishing; };
    callbacks.finished = [&recorded, &recorder](const RecordingOutcome& outcome) {
        recorded.outcome = outcome;
        recorded.busyWhenFinished = recorder.isBusy();
        ++recorded.finishedCalls;
    };
    EXPECT_TRUE(recorder.PrepareRecording(path, options, callbacks));
    recorder.wait();
    // Read only after wait() returns, once the recording has ended.
    recorded.finishingCalls = finishing.load();
    script->afterLastPass = nullptr;  // it refers to this recorder
    return recorded;
}

// A record the file should hold: the frame after it, its pointer and time.
struct ExpectedRecord {
    Bytes rows;
    PointerPosition pointer;
    std::int32_t time = 0;
};

// Replays `file` and checks it holds exactly `expected`, in order, for a
// screen of `size`.
inline void expectReplays(const Bytes& file, QSize size, const std::vector<ExpectedRecord>& expected) {
    RecordingReader reader;
    // On failure the ASSERT returns from this function, so no records are read.
    ASSERT_EQ(reader.open(file), ReadError::None);
    EXPECT_EQ(reader.width(), size.width());
    EXPECT_EQ(reader.height(), size.height());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto record = reader.nextRecord();
        ASSERT_TRUE(record.has_value()) << "record " << i << " of " << expected.size() << " is missing";
        EXPECT_EQ(record->pointerX, expected[i].pointer.x) << "record " << i;
        EXPECT_EQ(record->pointerY, expected[i].pointer.y) << "record " << i;
        EXPECT_EQ(record->time, expected[i].time) << "record " << i;
        const auto pixels = reader.pixels();
        // ASSERT rather than EXPECT: the first frame that differs stops the walk, and later
        // records go unchecked.
        ASSERT_TRUE(
            std::equal(pixels.begin(), pixels.end(), expected[i].rows.begin(), expected[i].rows.end()))
            << "the frame after record " << i << " differs";
    }
    // After the expected count, the reader must report no further record.
    EXPECT_FALSE(reader.nextRecord().has_value()) << "more records than expected";
    EXPECT_EQ(reader.malformedChunks(), 0u);
    // The duration must equal the last record's time, or 0 when no records are expected.
    EXPECT_EQ(reader.duration(), expected.empty() ? 0 : expected.back().time);
}

}  // namespace pixvane::testing
