/*
 * Chooses once, when built, where pictures of the Wayland desktop come from: the wlroots screen
 * copy when the compositor offers it, else KWin's screenshot interface, else the desktop portal. A
 * KWin refusal moves the source to the portal for the rest of its life. Every grab takes a fresh
 * picture of the whole desktop and remembers its monitor parts and size, which screenSize and
 * monitorParts then report. Recording reads a screen-copy feed, or, once prepareRecording has set
 * up the portal's screen cast, a PipeWire stream that then also serves grabs, sizes and the
 * pointer. On sway, windows are kept out of pictures through its IPC.
 */
#include "wayland/wayland_screen_source.h"

#include "platform/program_directory.h"
#include "settings/config/recording_settings.h"
#include "wayland/compositor_ipc.h"
#include "wayland/kwin_screenshot.h"
#include "wayland/pipewire_feed.h"
#include "wayland/portal_screencast.h"
#include "wayland/portal_screenshot.h"
#include "wayland/screencopy_feed.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <fcntl.h>

#include <algorithm>
#include <cmath>

namespace pixvane {

namespace {

// An empty name stands for the session's own display, so the screen-copy calls get null then.
const char* displayArgument(const std::string& display) {
    return display.empty() ? nullptr : display.c_str();
}

// The shared monitor's stream, owned by the source (which answers for its
// size and pointer meanwhile).
class CastFeed final : public ScreenFeed {
  public:
    // Holds references only: the stream, the cast and the end reason belong to the source, which
    // has to outlive this feed.
    CastFeed(PipeWireFeed& feed, PortalScreenCast& cast, const QString& castEnded)
        : m_feed(feed), m_cast(cast), m_castEnded(castEnded) {}
    GrabStatus capture(ScreenFrame& frame, CaptureScope scope) override {
        // The recorder's thread runs no event loop: the portal's word that
        // the desktop closed the session waits here until taken.
        QCoreApplication::sendPostedEvents(&m_cast, QEvent::MetaCall);
        // Once the portal has reported the session's end, every capture fails, and whyEnded gives
        // the portal's reason ahead of the stream's.
        if (!m_castEnded.isEmpty()) {
            return GrabStatus::Failed;
        }
        return m_feed.capture(frame, scope);
    }
    QString whyEnded() const override { return m_castEnded.isEmpty() ? m_feed.whyEnded() : m_castEnded; }

  private:
    PipeWireFeed& m_feed;
    PortalScreenCast& m_cast;
    const QString& m_castEnded;
};

}  // namespace

WaylandScreenSource::~WaylandScreenSource() = default;

WaylandScreenSource::WaylandScreenSource(std::string display, std::optional<ProgramPlaces> places)
    : m_display(std::move(display)), m_places(std::move(places)) {
    // Screen copy wins whenever the compositor answers it; the outputs' own layout gives the parts
    // and size, with no picture taken yet.
    if (const std::optional<std::vector<OutputPicture>> outputs =
            describeScreencopyOutputs(displayArgument(m_display))) {
        m_path = Path::Screencopy;
        remember(DesktopPicture{QImage(), monitorShares(*outputs)});
        return;
    }
    // Without screen copy, KWin is tried, and the portal stays the path when KWin offers nothing.
    if (kwinOffersScreenshot(QDBusConnection::sessionBus(), KWinTarget::Workspace)) {
        m_path = Path::KWin;
    }
    remember(layoutFromMonitors(QImage()));
}

void WaylandScreenSource::remember(const DesktopPicture& desktop) {
    m_parts = desktop.parts;
    // With no picture, the size is the span of the parts; with one, it is the picture's own size.
    m_size = desktop.picture.isNull() ? desktopSize(m_parts) : desktop.picture.size();
}

DesktopPicture WaylandScreenSource::layoutFromMonitors(const QImage& picture) const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect logical;
    // With no picture, the scale is the largest device pixel ratio among the screens, never below
    // 1.
    qreal scale = 1;
    for (const QScreen* screen : screens) {
        logical |= screen->geometry();
        scale = std::max(scale, screen->devicePixelRatio());
    }
    // A picture sets the scale instead, as its width over the logical width: a 3840-pixel picture
    // of a layout 1920 logical pixels wide gives 2, so a screen at logical x 1920 starts at pixel
    // 3840.
    if (!picture.isNull() && logical.width() > 0) {
        scale = static_cast<qreal>(picture.width()) / logical.width();
    }
    DesktopPicture desktop{picture, {}};
    for (const QScreen* screen : screens) {
        // Screens are placed from the layout's top-left corner, so a layout reaching into negative
        // coordinates still starts at pixel 0; position and size are rounded separately.
        const QRect at = screen->geometry().translated(-logical.topLeft());
        const QRect pixels(QPoint(static_cast<int>(std::lround(at.x() * scale)),
                                  static_cast<int>(std::lround(at.y() * scale))),
                           QSize(static_cast<int>(std::lround(at.width() * scale)),
                                 static_cast<int>(std::lround(at.height() * scale))));
        desktop.parts.push_back(ScreenPart{pixels, screen->name()});
    }
    return desktop;
}

std::optional<DesktopPicture> WaylandScreenSource::takeDesktop() {
    // A failed screen copy gives no picture; there is no fallback to another path.
    if (m_path == Path::Screencopy) {
        if (const std::optional<std::vector<OutputPicture>> outputs =
                captureOutputsWithScreencopy(displayArgument(m_display))) {
            return composeOutputs(*outputs);
        }
        return std::nullopt;
    }
    if (m_path == Path::KWin) {
        const KWinShot shot = takeKWinScreenshot(QDBusConnection::sessionBus(), KWinTarget::Workspace);
        if (!shot.picture.isNull()) {
            return layoutFromMonitors(shot.picture.convertToFormat(QImage::Format_RGB32));
        }
        // Only a refusal moves on to the portal; any other failure gives no picture and keeps the
        // KWin path.
        if (!shot.denied) {
            return std::nullopt;
        }
        // Not allowed (started other than from its installed launcher):
        // the portal asks the user instead, from now on.
        m_path = Path::Portal;
    }
    const PortalShot shot = takePortalScreenshot(QDBusConnection::sessionBus(), false);
    if (shot.picture.isNull()) {
        return std::nullopt;
    }
    return layoutFromMonitors(shot.picture.convertToFormat(QImage::Format_RGB32));
}

std::unique_ptr<ScreenFeed> WaylandScreenSource::openFeed() {
    // While a cast is prepared, every feed reads its stream; the feed borrows the source's stream,
    // cast and end reason.
    if (m_castFeed) {
        return std::make_unique<CastFeed>(*m_castFeed, *m_cast, m_castEnded);
    }
    if (m_path == Path::Screencopy) {
        if (std::unique_ptr<ScreencopyFeed> feed = ScreencopyFeed::open(displayArgument(m_display))) {
            // A weak hold only: once the feed is gone, currentScreenSize asks the compositor again
            // instead.
            m_feedSize = feed->liveSize();
            return feed;
        }
    }
    // Anything else, including a screen-copy feed that did not open, gets the base source's feed.
    return ScreenSource::openFeed();
}

QSize WaylandScreenSource::currentScreenSize() {
    if (m_castFeed) {
        return m_castFeed->frameSize();
    }
    if (const std::shared_ptr<const QSize> live = m_feedSize.lock()) {
        return *live;
    }
    // Off screen copy, Qt's screens only tell whether any monitor is left: none gives an empty
    // size, otherwise the size from the last picture stands.
    if (m_path != Path::Screencopy) {
        return layoutFromMonitors(QImage()).parts.empty() ? QSize() : m_size;
    }
    const std::optional<std::vector<OutputPicture>> outputs =
        describeScreencopyOutputs(displayArgument(m_display));
    // On screen copy the compositor is asked afresh, so a monitor plugged in or out shows here
    // before the next grab.
    return outputs ? desktopSize(monitorShares(*outputs)) : QSize();
}

GrabStatus WaylandScreenSource::grab(const QRect& area, QImage& out) {
    if (m_castFeed) {
        // While a monitor is shared for a recording, the screen is its picture.
        ScreenFrame frame;
        if (m_castFeed->capture(frame, CaptureScope::Changes) != GrabStatus::Ok) {
            return GrabStatus::Failed;
        }
        // The frame's bits are wrapped without copying, and only the asked area is copied out of
        // them.
        const QImage shared(frame.bits, frame.size.width(), frame.size.height(),
                            static_cast<qsizetype>(frame.bytesPerLine), QImage::Format_RGB32);
        out = shared.copy(area);
        return GrabStatus::Ok;
    }
    std::optional<DesktopPicture> desktop = takeDesktop();
    if (!desktop) {
        return GrabStatus::Failed;
    }
    // A monitor plugged in or out since: the next capture covers it.
    remember(*desktop);
    // An area matching the picture takes the picture over without copying; any other area is
    // copied row by row, and what lies outside the desktop stays black. An area at x -10, 100
    // wide, takes desktop columns 0 to 89 into columns 10 to 99.
    if (area == desktop->picture.rect()) {
        out = std::move(desktop->picture);
    } else {
        out = QImage(area.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        const QRect inside = area & desktop->picture.rect();
        if (!inside.isEmpty()) {
            // Four bytes a pixel: this copy takes both pictures as 32-bit.
            const int rowBytes = inside.width() * 4;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                const auto* from =
                    desktop->picture.constScanLine(y) + static_cast<std::ptrdiff_t>(inside.left()) * 4;
                auto* to = out.scanLine(y - area.top()) +
                           static_cast<std::ptrdiff_t>(inside.left() - area.left()) * 4;
                std::copy(from, from + rowBytes, to);
            }
        }
    }
    return GrabStatus::Ok;
}

GrabStatus WaylandScreenSource::grabScreen(QImage& out) {
    if (m_castFeed) {
        // The shared stream has a single size, so the whole screen is a grab of its full frame.
        return grab(QRect(QPoint(0, 0), currentScreenSize()), out);
    }
    std::optional<DesktopPicture> desktop = takeDesktop();
    if (!desktop) {
        return GrabStatus::Failed;
    }
    remember(*desktop);
    out = std::move(desktop->picture);
    return GrabStatus::Ok;
}

ActiveWindowLookup WaylandScreenSource::activeWindow() {
    ActiveWindowLookup lookup;
    const SessionDesktop desktop = sessionDesktop();
    // The desktop's logical rectangle for the focused window is turned into pixels of the
    // screen-copy layout; a missing window or outputs leaves the lookup empty.
    if (m_path == Path::Screencopy && desktopNamesFocusedWindow()) {
        // sway and Hyprland name the focused window on their own sockets;
        // it is cut from the screen copy like any area.
        const std::optional<QRect> logical = focusedWindowOfDesktop();
        const std::optional<std::vector<OutputPicture>> outputs =
            logical ? describeScreencopyOutputs(displayArgument(m_display)) : std::nullopt;
        if (outputs) {
            lookup.rectangle = pixelsOfLogical(*outputs, *logical);
        }
        return lookup;
    }
    if (m_path == Path::KWin) {
        const KWinShot shot = takeKWinScreenshot(QDBusConnection::sessionBus(), KWinTarget::ActiveWindow);
        // KWin takes the active window itself; a refusal, as in takeDesktop, moves the source to
        // the portal for good.
        if (!shot.denied) {
            if (shot.picture.isNull()) {
                lookup.unavailable = shot.why;
            } else {
                lookup.picture = shot.picture.convertToFormat(QImage::Format_RGB32);
            }
            return lookup;
        }
        m_path = Path::Portal;
    }
    // GNOME's and KDE's portals let the user pick the window to take.
    if (desktop == SessionDesktop::Gnome || desktop == SessionDesktop::Kde) {
        const PortalShot shot = takePortalScreenshot(QDBusConnection::sessionBus(), true);
        if (!shot.picture.isNull()) {
            lookup.picture = shot.picture.convertToFormat(QImage::Format_RGB32);
        } else if (!shot.cancelled) {
            lookup.unavailable = shot.why;
        }
        return lookup;
    }
    // Any other desktop neither names a window nor lets one be picked, so the lookup carries only
    // a reason.
    lookup.unavailable = QStringLiteral(
        "这个桌面不让程序知道哪个窗口是活动窗口，所以无法截取活动窗口。请改用选区截图，框选这个窗口。");
    return lookup;
}

ScreenSource::OutOfPicture WaylandScreenSource::leaveOutOfPicture(const QWindow& window) {
    // Clearing first means putBack restores only a move made by this call.
    m_movedAway.reset();
    if (sessionDesktop() != SessionDesktop::Sway) {
        return OutOfPicture::Hide;
    }
    const std::optional<QByteArray> tree = askSway(SwayMessage::GetTree, {});
    // Our window is looked up in sway's tree by this process's id and the window's title; a failed
    // query or no match falls back to hiding.
    const std::optional<SwayWindow> ours =
        tree ? findSwayWindow(*tree, QCoreApplication::applicationPid(), window.title()) : std::nullopt;
    if (!ours) {
        return OutOfPicture::Hide;
    }
    if (!ours->shown) {
        return OutOfPicture::AlreadyOut;
    }
    if (!ours->floating) {
        return OutOfPicture::StaysIn;
    }
    // Far past every monitor: nothing of it is drawn, and nothing else
    // moves, as it would if the window were unmapped.
    constexpr int kBeyond = 1 << 17;
    if (!runSwayCommand(
            QStringLiteral("[con_id=%1] move absolute position %2 %2").arg(ours->id).arg(kBeyond))) {
        return OutOfPicture::Hide;
    }
    // Kept with its former position, which putBack moves it back to.
    m_movedAway = ours;
    return OutOfPicture::MovedAway;
}

void WaylandScreenSource::putBack(const QWindow& /*window*/) {
    if (!m_movedAway) {
        return;
    }
    // Moves the container back to where sway last reported it, then forgets it whether or not the
    // command succeeds.
    runSwayCommand(QStringLiteral("[con_id=%1] move absolute position %2 %3")
                       .arg(m_movedAway->id)
                       .arg(m_movedAway->position.x())
                       .arg(m_movedAway->position.y()));
    m_movedAway.reset();
}

QString WaylandScreenSource::prepareRecording() {
    // Screen copy records without a cast, and a cast already prepared is kept, so a second call
    // does nothing.
    if (m_path == Path::Screencopy || m_castFeed) {
        return {};
    }
    m_cast = std::make_unique<PortalScreenCast>(QDBusConnection::sessionBus());
    const ProgramPlaces places = m_places.value_or(programPlaces());
    const ScreenCastStart started = m_cast->start(QString::fromStdString(readScreenCastToken(places)));
    if (!started.started) {
        m_cast.reset();
        return started.why;
    }
    // The lambda stores the portal's reason for ending the session, and CastFeed fails every later
    // capture once it is set.
    QObject::connect(m_cast.get(), &PortalScreenCast::ended, m_cast.get(),
                     [this](const QString& why) { m_castEnded = why; });
    // The portal takes a token once: the new one stands for the same choice.
    writeScreenCastToken(places, started.restoreToken.toStdString());
    // PipeWire takes the descriptor over; the portal's copy stays its own.
    const int remote = ::fcntl(started.pipeWire.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (remote < 0) {
        m_cast.reset();
        return QStringLiteral("无法连接桌面共享的屏幕。");
    }
    m_castFeed = std::make_unique<PipeWireFeed>(remote, started.nodeId);
    ScreenFrame first;
    // One frame is read right away, so a stream that sends nothing fails here; cast and stream are
    // dropped so that a later call starts over.
    if (m_castFeed->capture(first, CaptureScope::Changes) != GrabStatus::Ok) {
        const QString why = m_castFeed->endReason();
        m_castFeed.reset();
        m_cast.reset();
        return why.isEmpty() ? QStringLiteral("桌面没有送来共享屏幕的画面。") : why;
    }
    return {};
}

std::optional<QPoint> WaylandScreenSource::pointerPosition() {
    // Without a cast there is no pointer position.
    if (m_castFeed) {
        if (const std::optional<StreamPointer> pointer = m_castFeed->pointer()) {
            return pointer->position;
        }
    }
    return std::nullopt;
}

ScreenSourceFactory WaylandScreenSource::factory() {
    return [] { return std::make_unique<WaylandScreenSource>(); };
}

}  // namespace pixvane
