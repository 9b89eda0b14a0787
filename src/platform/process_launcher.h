#pragma once

#include <QStringList>

namespace pixvane {

// Starts other programs on the user's behalf: the seam that lets tests see
// what would be started without starting it. There is no way here to hand a
// file to the desktop's opener: what the user names to be played is played
// by our own player or refused, never opened by whatever the desktop picks.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` with exactly these arguments (no shell), not waiting
    // for it. False when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

class SystemLauncher : public ProcessLauncher {
  public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

}  // namespace pixvane
