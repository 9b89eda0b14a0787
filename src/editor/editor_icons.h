#pragma once

#include "editor/annotation_scene.h"

#include <QColor>
#include <QIcon>

namespace pixvane {

// The editor's tool icons, drawn here: sharp at 16 pixels and at twice that
// for a screen at scale 2.
QIcon editorToolIcon(EditorTool tool);

// A square of `colour` with a thin frame, for the palette.
QIcon colourSwatchIcon(const QColor& colour);

}  // namespace pixvane
