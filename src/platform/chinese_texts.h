#pragma once

class QCoreApplication;

namespace pixvane {

// Qt's own Chinese texts for its standard widgets (OK and Cancel, the file
// dialogs, the overwrite question), as the system's Qt translations ship
// them. False when they are not installed; the widgets then speak English.
bool installChineseTexts(QCoreApplication& application);

}  // namespace pixvane
