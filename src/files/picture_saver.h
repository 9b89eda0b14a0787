#pragma once

#include <QString>

class QWidget;

namespace pixvane {

class Dialogs;
class DrawingBoard;

enum class SaveOutcome { Cancelled, Saved, UnknownFormat, Failed };

// Asks for a file name and saves the board's picture there, the format chosen
// by the name's extension (any letter case). A name typed without an
// extension gets the one of the selected type entry. An unknown extension or a
// failed write is told to the user; nothing is left half-believed.
SaveOutcome SavePicture(const DrawingBoard& board, Dialogs& dialogs, QWidget* owner,
                        const QString& programDir);

}  // namespace pixvane
