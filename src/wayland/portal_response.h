#pragma once

#include <QEventLoop>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace pixvane {

// Catches a portal request's one answer (the Response signal of its
// org.freedesktop.portal.Request object) and ends `loop` with it.
class PortalResponse : public QObject {
    Q_OBJECT
  public:
    std::optional<uint> response;
    QVariantMap results;
    QEventLoop loop;

  public slots:
    void onResponse(uint code, const QVariantMap& answer) {
        response = code;
        results = answer;
        loop.quit();
    }
};

}  // namespace pixvane
