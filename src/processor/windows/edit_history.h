#pragma once

#include "common/picture_bytes.h"
#include "processor/core/pixel_layout.h"

namespace pixvane {

// The processor's one-step undo and redo, shared by every edit: the picture
// before the last edit (what Undo shows; after opening, the picture as
// loaded) and after it (what Redo shows), and the board sizes on either side
// when the edit changed the size.
struct EditHistory {
    PictureBytes processorPicture;  // g_processorPicture
    PictureBytes undoPicture;       // g_undoPicture
    bool lastEditResized = false;   // g_lastEditResized
    PictureSize sizeBefore;         // g_sizeBeforeWidth, g_sizeBeforeHeight
    PictureSize sizeAfter;          // g_sizeAfterWidth, g_sizeAfterHeight
};

}  // namespace pixvane
