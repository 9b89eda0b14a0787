#pragma once

#include <QImage>
#include <QObject>

namespace pixvane {

// The main window's current picture: what its viewer shows, and what copy,
// save, the processor and the editor take. None at the start.
class CurrentPicture : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    const QImage& picture() const { return m_picture; }
    // Larger than the empty viewer on either side: a picture one pixel wide
    // or high is a picture like any other.
    bool holdsPicture() const;
    // Larger on both sides: what clearing asks for.
    bool exceedsEmptyViewer() const;

    void set(const QImage& picture);
    void clear();

  signals:
    // The new picture; a null one when cleared.
    void changed(const QImage& picture);

  private:
    QImage m_picture;
};

}  // namespace pixvane
