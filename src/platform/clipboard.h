#pragma once

#include <QImage>
#include <QString>

namespace pixvane {

// The desktop's clipboard, as the backend reaches it. Every window puts
// what the user copies here, never on the toolkit's clipboard directly:
// how a program may set the clipboard differs from one desktop to another.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Offered while this program runs, or until another program takes
    // the clipboard.
    virtual void putPicture(const QImage& picture) = 0;
    virtual void putText(const QString& text) = 0;
    // For a process about to end: the picture stays offered after it.
    // False when that could not be arranged.
    virtual bool putPictureToOutlive(const QImage& picture) = 0;
};

// The toolkit's own clipboard: right wherever this program may set it
// itself, and what the desktops' versions fall back on.
class ToolkitClipboard : public Clipboard {
  public:
    void putPicture(const QImage& picture) override;
    void putText(const QString& text) override;
    // Nothing outlives the process here.
    bool putPictureToOutlive(const QImage& picture) override;
};

}  // namespace pixvane
