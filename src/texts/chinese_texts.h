#pragma once

class QCoreApplication;

namespace pixvane {

// Qt's own Chinese texts for its standard widgets (OK and Cancel, the file
// dialogs, the overwrite question), as the system's Qt translations ship
// them. False when they are not installed; the widgets then speak English.
// Either way the Chinese locale becomes the default for every widget.
bool installChineseTexts(QCoreApplication& application);

}  // namespace pixvane
