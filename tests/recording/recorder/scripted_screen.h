#pragma once

// A screen that follows a script, and a clock that only moves when told: the
// recorder runs its real thread against them and every outcome is exact.

#include "platform/screen_source.h"
#include "recording/recorder/recorder_clock.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pixvane::testing {

using Bytes = std::vector<std::uint8_t>;

// Time moves only when a grab takes time or the recorder sleeps.
class ManualClock final : public RecorderClock {
  public:
    TimePoint now() override { return m_now; }
    // Like the real clock, it wakes at once for a stop.
    void sleepUntil(TimePoint deadline, StopFlag& stop) override {
        sleeps.push_back(deadline);
        if (!stop.isRequested() && deadline > m_now) {
            m_now = deadline;
        }
    }
    void advance(std::chrono::nanoseconds by) { m_now += by; }
    // Time since the clock was made.
    std::chrono::nanoseconds sinceStart(TimePoint at) const { return at - TimePoint(); }

    std::vector<TimePoint> sleeps;

  private:
    TimePoint m_now;
};

struct ScriptedPass {
    QImage screen;                      // what the whole-screen grab of this pass returns
    std::optional<QPoint> pointer;      // none: the pointer is on no screen of ours
    std::chrono::milliseconds cost{0};  // time the grab takes
};

// What the source does, shared by the test and the source the recorder makes
// on its thread. The test reads it after the recording has ended.
struct ScreenScript {
    QSize size;
    std::vector<ScriptedPass> passes;
    std::shared_ptr<ManualClock> clock;
    // Called in the grab of the last scripted pass (the test requests the
    // stop there); when empty, grabs after the script repeat its last pass.
    std::function<void()> afterLastPass;
    // Called in the grab of pass `hookPass`.
    int hookPass = -1;
    std::function<void()> hook;
    // The screen takes `newSize` from pass `resizeAtPass` on: before that
    // pass's size check, or, with `resizeDuringGrab`, while it grabs.
    int resizeAtPass = -1;
    QSize newSize;
    bool resizeDuringGrab = false;
    // What the desktop says changed at pass i since the pass before, where
    // a capture asks for changes only; all of the screen on passes beyond.
    std::vector<std::vector<QRect>> reported;
    // Called when the recorder makes its source.
    std::function<void()> onCreate;
    // A desktop whose screen cannot be recorded says why.
    QString whyNotRecordable;
    // The desktop stops giving the screen at pass `endAtPass`, saying why.
    int endAtPass = -1;
    QString endReason;

    // Observed.
    int sourcesMade = 0;
    int grabs = 0;  // whole-screen grabs that returned a picture
    int failedGrabs = 0;
    int grabsBeyondScript = 0;
    std::vector<RecorderClock::TimePoint> grabTimes;
    std::vector<CaptureScope> scopes;  // what each capture asked for
};

// The source's own feed, reporting as changed what the script says the
// desktop reports, until the script has the desktop end it.
class ScriptedFeed final : public ScreenFeed {
  public:
    ScriptedFeed(std::unique_ptr<ScreenFeed> feed, ScreenScript& script)
        : m_feed(std::move(feed)), m_script(script) {}
    GrabStatus capture(ScreenFrame& frame, CaptureScope scope) override {
        m_script.scopes.push_back(scope);
        if (m_script.endAtPass >= 0 && m_script.grabs >= m_script.endAtPass) {
            m_ended = true;
            return GrabStatus::Failed;
        }
        const auto pass = static_cast<std::size_t>(m_script.grabs + m_script.failedGrabs);
        const GrabStatus status = m_feed->capture(frame, scope);
        if (status == GrabStatus::Ok && scope == CaptureScope::Changes && pass < m_script.reported.size()) {
            frame.changed = m_script.reported[pass];
        }
        return status;
    }
    QString whyEnded() const override { return m_ended ? m_script.endReason : QString(); }

  private:
    std::unique_ptr<ScreenFeed> m_feed;
    ScreenScript& m_script;
    bool m_ended = false;
};

class ScriptedScreenSource final : public ScreenSource {
  public:
    explicit ScriptedScreenSource(std::shared_ptr<ScreenScript> script) : m_script(std::move(script)) {}

    QSize screenSize() const override { return m_script->size; }
    QSize currentScreenSize() override {
        ScreenScript& s = *m_script;
        if (!s.resizeDuringGrab && s.resizeAtPass >= 0 && s.grabs + s.failedGrabs >= s.resizeAtPass) {
            m_resized = true;
        }
        return m_resized ? s.newSize : s.size;
    }
    int depth() const override { return 24; }
    GrabStatus grab(const QRect& area, QImage& out) override {
        ScreenScript& s = *m_script;
        if (area.size() == QSize(1, 1)) {
            out = QImage(1, 1, QImage::Format_RGB32);
            out.fill(Qt::black);
            return GrabStatus::Ok;
        }
        const int pass = s.grabs + s.failedGrabs;
        if (s.resizeDuringGrab && pass == s.resizeAtPass) {
            m_resized = true;
        }
        // As on X: a grab of an area the screen no longer covers fails.
        if (!QRect(QPoint(0, 0), currentScreenSize()).contains(area)) {
            ++s.failedGrabs;
            return GrabStatus::Failed;
        }
        const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(pass), s.passes.size() - 1);
        if (static_cast<std::size_t>(pass) >= s.passes.size()) {
            ++s.grabsBeyondScript;
        }
        const ScriptedPass& step = s.passes[index];
        s.grabTimes.push_back(s.clock->now());
        s.clock->advance(step.cost);
        // Into the caller's image, as the X source does: no new buffer.
        if (out.size() != step.screen.size() || out.format() != QImage::Format_RGB32) {
            out = QImage(step.screen.size(), QImage::Format_RGB32);
        }
        std::copy_n(step.screen.constBits(), step.screen.sizeInBytes(), out.bits());
        ++s.grabs;
        if (pass == s.hookPass && s.hook) {
            s.hook();
        }
        if (static_cast<std::size_t>(pass) + 1 == s.passes.size() && s.afterLastPass) {
            s.afterLastPass();
        }
        return GrabStatus::Ok;
    }
    std::optional<QPoint> pointerPosition() override {
        ScreenScript& s = *m_script;
        const int pass = s.grabs + s.failedGrabs;
        const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(pass), s.passes.size() - 1);
        return s.passes[index].pointer;
    }
    std::optional<QRect> activeWindowRect() override { return std::nullopt; }
    QString prepareRecording() override { return m_script->whyNotRecordable; }
    std::unique_ptr<ScreenFeed> openFeed() override {
        return std::make_unique<ScriptedFeed>(ScreenSource::openFeed(), *m_script);
    }

  private:
    std::shared_ptr<ScreenScript> m_script;
    bool m_resized = false;
};

inline ScreenSourceFactory scriptedFactory(const std::shared_ptr<ScreenScript>& script) {
    return [script]() -> std::unique_ptr<ScreenSource> {
        ++script->sourcesMade;
        if (script->onCreate) {
            script->onCreate();
        }
        return std::make_unique<ScriptedScreenSource>(script);
    };
}

// The frame rows of `screen` worked out pixel by pixel with QImage::pixel, as
// an independent check of the recorder's conversion.
inline Bytes frameRowsByPixel(const QImage& screen) {
    Bytes rows;
    rows.reserve(static_cast<std::size_t>(screen.width()) * 3 * static_cast<std::size_t>(screen.height()));
    for (int y = screen.height() - 1; y >= 0; --y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            rows.push_back(static_cast<std::uint8_t>(qBlue(pixel)));
            rows.push_back(static_cast<std::uint8_t>(qGreen(pixel)));
            rows.push_back(static_cast<std::uint8_t>(qRed(pixel)));
        }
    }
    return rows;
}

}  // namespace pixvane::testing
