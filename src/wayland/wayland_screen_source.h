#pragma once

#include "common/program_places.h"
#include "platform/screen_source.h"
#include "wayland/compositor_ipc.h"
#include "wayland/output_layout.h"

#include <memory>
#include <optional>
#include <string>

namespace pixvane {

class PipeWireFeed;
class PortalScreenCast;

// The screen of a Wayland desktop: every output at its own scale, side by
// side (see placeOutputs). Read through the compositor's screen-copy
// protocol where it has one, otherwise through the desktop portal. The
// pointer and the windows are the desktop's secret.
class WaylandScreenSource : public ScreenSource {
  public:
    // `display`: the Wayland display's name or path; empty for the session's.
    // `places`: where config.ini keeps the monitor the user chose to share;
    // the program's own when none are given.
    explicit WaylandScreenSource(std::string display = {}, std::optional<ProgramPlaces> places = {});
    ~WaylandScreenSource() override;

    QSize screenSize() const override { return m_size; }
    QSize currentScreenSize() override;
    int depth() const override { return 24; }
    GrabStatus grab(const QRect& area, QImage& out) override;
    // One picture of the desktop as it is, at whatever size it has now.
    GrabStatus grabScreen(QImage& out) override;
    // Only where the desktop sends it beside a shared monitor's pictures.
    std::optional<QPoint> pointerPosition() override;
    std::optional<QRect> activeWindowRect() override { return std::nullopt; }
    ActiveWindowLookup activeWindow() override;
    // On sway, through its IPC: a floating window is moved off the screen
    // and back; a tile stays (hiding it would widen the others); a window
    // on a workspace not shown is left alone. Hidden elsewhere.
    OutOfPicture leaveOutOfPicture(const QWindow& window) override;
    void putBack(const QWindow& window) override;
    std::vector<ScreenPart> monitorParts() override { return m_parts; }
    // Through screen copy, nothing to prepare. Elsewhere the desktop
    // portal's screen cast: the desktop asks the user which monitor to
    // share (or shares the one chosen before, remembered in config.ini), and
    // the recording is of that monitor, read from PipeWire.
    QString prepareRecording() override;
    // Through screen copy with damage (see ScreencopyFeed), or the shared
    // monitor's PipeWire stream (see PipeWireFeed).
    std::unique_ptr<ScreenFeed> openFeed() override;

    enum class Path { Screencopy, KWin, Portal };
    // Where the pictures come from.
    Path path() const { return m_path; }

    static ScreenSourceFactory factory();

  private:
    std::optional<DesktopPicture> takeDesktop();
    // The layout as the monitors Qt knows show it, for the portal's picture:
    // the whole layout at the largest scale, as the portals compose it.
    DesktopPicture layoutFromMonitors(const QImage& picture) const;
    void remember(const DesktopPicture& desktop);

    std::string m_display;
    std::optional<ProgramPlaces> m_places;
    Path m_path = Path::Portal;
    // The size the open feed last saw.
    std::weak_ptr<const QSize> m_feedSize;
    // The monitor the desktop shares for a recording, and its stream.
    std::unique_ptr<PortalScreenCast> m_cast;
    std::unique_ptr<PipeWireFeed> m_castFeed;
    QString m_castEnded;  // why the desktop closed the session, once it has
    QSize m_size;
    std::vector<ScreenPart> m_parts;
    // sway's container moved away for a picture, and where it was.
    std::optional<SwayWindow> m_movedAway;
};

}  // namespace pixvane
