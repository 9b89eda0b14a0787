/*
 * Gives every ScreenSource a default feed and screen grab. Each feed capture grabs the whole
 * screen at the size it had when the source was made, into one reused image. It then reports all
 * of it as changed.
 */
#include "platform/screen_source.h"

namespace pixvane {

namespace {

class WholeScreenFeed final : public ScreenFeed {
  public:
    explicit WholeScreenFeed(ScreenSource& source) : m_source(source) {}

    // The scope is ignored: every capture reads the whole screen anyway.
    GrabStatus capture(ScreenFrame& frame, CaptureScope /*scope*/) override {
        const GrabStatus status = m_source.grab(QRect(QPoint(0, 0), m_source.screenSize()), m_image);
        if (status != GrabStatus::Ok) {
            return status;
        }
        if (m_image.format() != QImage::Format_RGB32) {
            m_image.convertTo(QImage::Format_RGB32);
        }
        // Points into m_image, so the frame holds only until the next capture regrabs into it.
        frame.bits = m_image.constBits();
        frame.bytesPerLine = static_cast<std::size_t>(m_image.bytesPerLine());
        frame.size = m_image.size();
        frame.changed.assign(1, m_image.rect());
        return GrabStatus::Ok;
    }

  private:
    ScreenSource& m_source;
    QImage m_image;  // reused: a source grabs into the image it is given
};

}  // namespace

GrabStatus ScreenSource::grabScreen(QImage& out) {
    const QSize now = currentScreenSize();
    // An empty current size, meaning it could not be read, falls back to the size at creation.
    return grab(QRect(QPoint(0, 0), now.isEmpty() ? screenSize() : now), out);
}

std::unique_ptr<ScreenFeed> ScreenSource::openFeed() { return std::make_unique<WholeScreenFeed>(*this); }

}  // namespace pixvane
