#pragma once

#include "platform/app_context.h"
#include "platform/desktop_backend.h"

#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <vector>

namespace pixvane {

enum class DesktopSession { X11, Wayland };

// A Wayland session is one with a Wayland display to talk to, even when Qt
// itself was started on XWayland.
DesktopSession sessionOf(const QProcessEnvironment& environment);

// A backend the program was built with, and the session it serves.
struct BackendOffer {
    DesktopSession session;
    std::function<std::unique_ptr<DesktopBackend>()> make;
};

// The desktop as the program sees it: the chosen backend and the services
// every session shares (dialogs, notifications, starting programs). Lives as
// long as the windows it was handed to.
class LoadedPlatform {
  public:
    LoadedPlatform(std::unique_ptr<DesktopBackend> backend, std::unique_ptr<Dialogs> dialogs,
                   std::unique_ptr<Notifier> notifier, std::unique_ptr<ProcessLauncher> launcher);
    ~LoadedPlatform();

    // What every window is given.
    AppContext context(ProgramPlaces places) const;

  private:
    std::unique_ptr<DesktopBackend> m_backend;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<ProcessLauncher> m_launcher;
};

// Picks the backend offered for this session; where none serves it, the
// first one offered (X11 programs run on XWayland). Null when nothing is
// offered at all. The shared services are the real ones.
std::unique_ptr<LoadedPlatform> loadPlatform(const std::vector<BackendOffer>& offers,
                                             const QProcessEnvironment& environment);

}  // namespace pixvane
