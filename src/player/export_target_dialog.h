#pragma once

// Where an export goes and in which format: a save dialog whose filters are
// the formats pixvane-export writes.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace pixvane {

// The dialog's filters, MP4 first.
QStringList exportFormatFilters();

// `name` as given when it already ends in one of the formats' extensions;
// otherwise with the extension of the chosen filter, so that "demo" saved as
// GIF becomes "demo.gif".
QString withFormatSuffix(const QString& name, const QString& filter);

// Returns the chosen file, or empty when the user cancels. `suggested` is the
// file the dialog opens on.
using ExportTargetChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
ExportTargetChooser qtExportTargetChooser();

}  // namespace pixvane
