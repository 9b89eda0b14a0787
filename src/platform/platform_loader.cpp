/*
 * Chooses a desktop backend for the running session and bundles it with the dialog, notification
 * and launching services that every session shares. loadPlatform builds the LoadedPlatform, which
 * owns all four. context then hands windows non-owning pointers into them, so a context must not
 * outlive the platform that made it.
 */
#include "platform/platform_loader.h"

#include "platform/dialogs.h"
#include "platform/notifier.h"
#include "platform/process_launcher.h"

#include <algorithm>

namespace pixvane {

DesktopSession sessionOf(const QProcessEnvironment& environment) {
    // Only a non-empty WAYLAND_DISPLAY counts; unset and empty both mean X11.
    return environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ? DesktopSession::X11
                                                                          : DesktopSession::Wayland;
}

LoadedPlatform::LoadedPlatform(std::unique_ptr<DesktopBackend> backend, std::unique_ptr<Dialogs> dialogs,
                               std::unique_ptr<Notifier> notifier, std::unique_ptr<ProcessLauncher> launcher)
    : m_backend(std::move(backend)),
      m_dialogs(std::move(dialogs)),
      m_notifier(std::move(notifier)),
      m_launcher(std::move(launcher)) {}

LoadedPlatform::~LoadedPlatform() = default;

AppContext LoadedPlatform::context(ProgramPlaces places) const {
    return AppContext{std::move(places), m_dialogs.get(),  m_backend->screens(),    &m_backend->hotkeys(),
                      m_notifier.get(),  m_launcher.get(), &m_backend->clipboard(), m_backend->abilities()};
}

std::unique_ptr<LoadedPlatform> loadPlatform(const std::vector<BackendOffer>& offers,
                                             const QProcessEnvironment& environment) {
    // Checked first because falling back to offers.front() on an empty list would be undefined.
    if (offers.empty()) {
        return nullptr;
    }
    const DesktopSession session = sessionOf(environment);
    const auto offer = std::find_if(offers.begin(), offers.end(),
                                    [session](const BackendOffer& o) { return o.session == session; });
    // Example: a Wayland session offered only an X11 backend gets that X11 backend.
    const BackendOffer& chosen = offer != offers.end() ? *offer : offers.front();
    return std::make_unique<LoadedPlatform>(chosen.make(), std::make_unique<QtDialogs>(),
                                            std::make_unique<DesktopNotifier>(),
                                            std::make_unique<SystemLauncher>());
}

}  // namespace pixvane
