#pragma once

#include "platform/hotkey_source.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <map>

namespace pixvane {

// System-wide hotkeys through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts), the only way a Wayland desktop lets a program have
// keys while others are in front. The desktop, not the program, owns the
// keys: we hand it the program's named operations with the keys we would
// like, the desktop may ask the user and remembers the user's own choice
// under each name, and it tells us when one of them was pressed.
class PortalShortcuts : public HotkeySource {
    Q_OBJECT
  public:
    // Whether the portal on `bus` offers global shortcuts at all: it does
    // only when the desktop's own portal backend implements them.
    static bool isOffered(const QDBusConnection& bus, int milliseconds = 500);

    // `milliseconds`: how long the portal may take to say whether it
    // offers them; it is asked without waiting for the answer.
    explicit PortalShortcuts(const QDBusConnection& bus, int milliseconds = 500, QObject* parent = nullptr);
    ~PortalShortcuts() override;

    // Always 0: the portal binds named operations only, so the keys that
    // matter just while a selection is open stay with the window.
    int registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) override;
    // A new identifier at once unless the portal is known not to offer
    // them, or the key cannot be written down for it (0 then); the key reaches the desktop a moment later,
    // together with every other operation registered by then. A name
    // registered again stands for the newer identifier from then on.
    int registerNamedHotkey(const QString& name, const QString& description, Qt::Key key,
                            Qt::KeyboardModifiers modifiers) override;
    void releaseHotkey(int identifier) override;
    bool takesSystemKeys() const override { return m_offer == Offer::Yes; }
    bool systemKeysKnown() const override { return m_offer != Offer::Unknown; }

  private slots:
    void onResponse(uint code, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& name, qulonglong timestamp,
                     const QVariantMap& options);

  private:
    struct Operation {
        int identifier = 0;
        QString description;
        QString trigger;  // in the format of the XDG shortcuts list
    };
    enum class Waiting { Nothing, Session, Bind };

    void onOfferKnown(bool offered);
    void bindSoon();
    void bindIfReady();
    // Calls `method` of the portal, which answers later with the Response
    // signal of a request object whose path we make up beforehand.
    void request(Waiting what, const QString& method, QVariantList arguments, QVariantMap options);
    void endRequest();
    void fail(const QString& why);

    QDBusConnection m_bus;
    enum class Offer { Unknown, Yes, No };
    Offer m_offer = Offer::Unknown;
    bool m_failed = false;
    QString m_session;  // empty until the portal has made it
    Waiting m_waiting = Waiting::Nothing;
    QString m_request;  // the path of the request answered next
    bool m_bindWanted = false;
    QTimer m_bindSoon;
    // What the desktop is to bind, by name; a name registered again keeps
    // only its newest identifier.
    std::map<QString, Operation> m_operations;
    int m_nextIdentifier = 1;
};

}  // namespace pixvane
