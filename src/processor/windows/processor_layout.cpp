/*
 * Widget-free arithmetic for the processor's windows: where a preview sits in its box, and how the
 * resize dialog reads, rounds and shows numbers.
 */
#include "processor/windows/processor_layout.h"

#include <cmath>

namespace pixvane {

namespace {

constexpr int kPreviewBox = 164;
constexpr int kPreviewSide = 160;

int truncated(double value) { return static_cast<int>(std::trunc(value)); }

}  // namespace

QRect previewGeometry(QSize picture) {
    int width = kPreviewSide;
    int height = kPreviewSide;
    const double pw = picture.width();
    const double ph = picture.height();
    if (pw > ph) {
        // For 400 x 100 this gives height trunc(0.25 × 160) = 40, and left 2, top 62.
        height = truncated(ph / pw * width);
    } else if (ph > 0) {
        width = truncated(pw / ph * height);
    }
    const int left = truncated(kPreviewBox / 2.0 - width / 2.0);
    const int top = truncated(kPreviewBox / 2.0 - height / 2.0);
    return {left, top, width, height};
}

double boxValue(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinite or NaN values count as unreadable and give 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

int roundHalfUp(double value) {
    // floor(x + 0.5): 2.5 gives 3, -2.5 gives -2.
    const double rounded = std::floor(value + 0.5);
    // Far beyond any picture: kept inside int so that the boxes can show it
    // and OK can refuse it.
    if (!(rounded < 2'147'483'647.0)) {
        return 2'147'483'647;
    }
    if (!(rounded > -2'147'483'647.0)) {
        return -2'147'483'647;
    }
    return static_cast<int>(rounded);
}

QString ratioText(float ratio) { return QString::number(static_cast<double>(ratio), 'f', 3); }

}  // namespace pixvane
