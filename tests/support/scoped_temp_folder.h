#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace pixvane {

// Points the temporary folder (TMPDIR, which QDir::tempPath reads) at a fresh
// folder for this object's life, so a test sees what the program leaves there
// and never touches the machine's.
class ScopedTempFolder {
  public:
    ScopedTempFolder() : m_hadOld(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~ScopedTempFolder() {
        if (m_hadOld) {
            qputenv("TMPDIR", m_old);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

  private:
    QTemporaryDir m_dir;  // made before TMPDIR changes, in the old folder
    bool m_hadOld;
    QByteArray m_old;
};

}  // namespace pixvane
