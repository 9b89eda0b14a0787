#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Copies the program to `exe`, for a test that runs it from a folder of its
// own (where it keeps config.ini and its working folders): the front-end,
// and the application library beside it, or in `libraryFolder` (an
// installed layout). Needs PIXVANE_EXECUTABLE and PIXVANE_APP_LIBRARY.
inline bool copyProgram(const QString& exe, QString libraryFolder = {}) {
    if (libraryFolder.isEmpty()) {
        libraryFolder = QFileInfo(exe).path();
    }
    const QString library = QStringLiteral(PIXVANE_APP_LIBRARY);
    return QDir().mkpath(libraryFolder) && QFile::copy(QStringLiteral(PIXVANE_EXECUTABLE), exe) &&
           QFile::copy(library, QDir(libraryFolder).filePath(QFileInfo(library).fileName()));
}
