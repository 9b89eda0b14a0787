#pragma once

// The arithmetic of the processor's windows, apart from the widgets: how
// large the adjustment previews are, and the numbers of the resize dialog.

#include <QRect>
#include <QSize>
#include <QString>

namespace pixvane {

// The previews' place in their 164 x 164 boxes for a picture of `picture`:
// the 160 x 160 board shrunk to the picture's proportions (the short side
// truncated, 0 for a picture more than 160 times wider than high) and
// centred.
QRect previewGeometry(QSize picture);

// The resize dialog's numbers. A box's text as a number: empty or unreadable
// text gives 0.
double boxValue(const QString& text);
// To the nearest whole number, halves up.
int roundHalfUp(double value);
// A ratio as the ratio box shows it: three decimals, no digit grouping.
QString ratioText(float ratio);

}  // namespace pixvane
