// TPortalScreenSource: the colour picker of the desktop portal (org.freedesktop.portal.Screenshot's
// PickColor over D-Bus), for displays that give no screen pixels (Wayland). One pick gives one colour; the
// answer arrives as the Response signal of the request object the portal makes for the call.
#pragma once

#include "ScreenSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace brs::editors {

class TPortalScreenSource : public IScreenSource {
public:
    // The portal on the session bus, or on the given bus.
    TPortalScreenSource();
    explicit TPortalScreenSource(const QDBusConnection& Bus);

    QString Unavailable() const override;
    bool Live() const override { return false; }
    QPoint CursorPos() const override;
    QSize ScreenSize() const override;
    QImage Square(QPoint, int) override { return {}; }
    void PickColor(TPickDone Done) override;

    static constexpr const char* Service = "org.freedesktop.portal.Desktop";
    static constexpr const char* Path = "/org/freedesktop/portal/desktop";
    static constexpr const char* Interface = "org.freedesktop.portal.Screenshot";

private:
    QDBusConnection FBus;
    int FNextToken = 0;
};

// One PickColor call: it listens for the Response of its request object, answers once and deletes itself.
class TPortalPickRequest : public QObject {
    Q_OBJECT

public:
    TPortalPickRequest(const QDBusConnection& Bus, const QString& Token, IScreenSource::TPickDone Done);
    void Start();

public slots:
    void Response(uint Code, const QVariantMap& Results);

private:
    void Listen(const QString& RequestPath);
    void Called(QDBusPendingCallWatcher* Watcher);
    void Answer(std::optional<TColor> Color, const QString& Why);

    QDBusConnection FBus;
    QString FToken;
    QString FListening;
    IScreenSource::TPickDone FDone;
    bool FAnswered = false;
};

// The colour of the portal's "color" result, a structure of three doubles 0..1; none when it is missing or
// is no such structure.
std::optional<TColor> PortalColor(const QVariantMap& Results);

}  // namespace brs::editors
