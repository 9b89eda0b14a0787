/*
 * Holds the main window's picture and emits changed with the stored image on every set or clear,
 * even an unchanged one.
 */
#include "app/current_picture.h"

#include "widgets/drawing_board.h"

namespace pixvane {

bool CurrentPicture::holdsPicture() const { return pixvane::holdsPicture(m_picture.size()); }

bool CurrentPicture::exceedsEmptyViewer() const { return exceedsEmptyBoard(m_picture.size()); }

void CurrentPicture::set(const QImage& picture) {
    m_picture = picture;
    emit changed(m_picture);
}

void CurrentPicture::clear() {
    m_picture = QImage();
    emit changed(m_picture);
}

}  // namespace pixvane
