#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <optional>

namespace pixvane {

// What helps a user place a region's corners exactly, drawn over the frozen
// screen in a layer of its own (never into the board the picture is taken
// from): the size the picture will have, next to the pointer, and a
// magnifier of the 15 x 15 pixels around the pointer at 8 times, with the
// centre pixel outlined and its colour as #RRGGBB, kept inside the screen.
class SelectionLoupe : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSide = 15;
    static constexpr int kZoom = 8;

    explicit SelectionLoupe(QWidget* parent);

    // `screen` is the frozen screen and `pointer` a pixel of it; the loupe
    // is drawn in interface pixels, `ratio` screen pixels each.
    // `pictureSize` is shown while a drag runs.
    void follow(const QImage& screen, QPoint pointer, qreal ratio, std::optional<QSize> pictureSize);
    // Where the magnifier sits now (screen coordinates), and its readouts.
    QRect magnifierRect() const;
    QString colourText() const { return m_colourText; }
    QString sizeText() const { return m_sizeText; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_zoomed;   // the magnified pixels
    QPoint m_pointer;  // interface pixels
    QString m_colourText;
    QString m_sizeText;
};

}  // namespace pixvane
