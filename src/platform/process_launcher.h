#pragma once

#include <QStringList>
#include <QUrl>

namespace pixvane {

// Starts other programs on the user's behalf: the seam that lets tests see
// what would be started without starting it.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` with exactly these arguments (no shell), not waiting
    // for it. False when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Hands `url` to the desktop's default application for it.
    virtual bool openUrl(const QUrl& url) = 0;
};

class SystemLauncher : public ProcessLauncher {
  public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QUrl& url) override;
};

}  // namespace pixvane
