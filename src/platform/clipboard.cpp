/*
 * Passes pictures and text straight to the toolkit's clipboard. Nothing is arranged to outlive the
 * process, so putPictureToOutlive always answers false.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pixvane {

void ToolkitClipboard::putPicture(const QImage& picture) { QGuiApplication::clipboard()->setImage(picture); }

void ToolkitClipboard::putText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

bool ToolkitClipboard::putPictureToOutlive(const QImage& /*picture*/) { return false; }

}  // namespace pixvane
