#pragma once

// The video surface `画板1`: shows the frame image one pixel for one device
// pixel from its top left corner, at the recording's size, and the pointer
// picture over it. At that scale the board keeps no copy of the frame: it
// converts the pixels it is asked to paint straight from the reader's frame
// image, so only what is visible and changed costs anything.
//
// A recording larger than the window is shown smaller (setScale), smoothly
// scaled; the board then keeps the frame converted, updated where records
// change it, and scales it as it paints.

#include "player/pixel_rect.h"
#include "recording/format/recording_format.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>

namespace pixvane {

class PlayerBoard : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerBoard(QWidget* parent = nullptr);

    // Shows `pixels` (the frame image's pixel area, W x H, owned by the
    // caller and kept alive while shown) and takes its size.
    void setFrame(std::span<const std::uint8_t> pixels, int width, int height);

    // Device pixels per frame pixel: 1 (the default), or less to show the
    // frame smaller. The board takes the scaled size.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // Repaints `area` (frame pixels whose bytes changed) and puts the pointer
    // picture at `pointer`, repainting where it was and where it goes.
    void showChange(const PixelRect& area, PointerPosition pointer);

    // Where the pointer picture is drawn; none before the first record.
    std::optional<PointerPosition> pointer() const { return m_pointer; }
    std::uint64_t paints() const { return m_paints; }

    // 32 x 32, a black-outlined white arrow, hot spot at the top left corner.
    static QImage pointerPicture();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect logicalRect(const PixelRect& area) const;
    QRect pointerRect(PointerPosition at) const;
    void resizeToFrame();
    void convert(const PixelRect& area);
    void paintScaled(QPainter& painter, const QRegion& region);

    std::span<const std::uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    std::optional<PointerPosition> m_pointer;
    QImage m_pointerPicture;
    QImage m_scratch;  // converted pixels of the area being painted, reused
    double m_scale = 1.0;
    QImage m_converted;  // the whole frame, kept while scaled
    std::uint64_t m_paints = 0;
};

}  // namespace pixvane
