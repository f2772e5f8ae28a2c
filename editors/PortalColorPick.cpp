/*
 * Asks the desktop portal for one screen colour over D-Bus and turns its answer into a TColor.
 * PickColor makes a separate request object for each pick; its Start subscribes to the Response
 * signal and only then sends the call. Called handles the reply to the call itself, Response the
 * outcome of the pick, and both end in Answer, which runs the callback once and schedules the
 * object's deletion. The answers come through Qt's event loop, so a pick finishes only while one
 * is running.
 */
#include "PortalColorPick.h"

#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace brs::editors {

namespace {

constexpr const char* RequestInterface = "org.freedesktop.portal.Request";

// A component 0..1 as 0..255; none for anything else (NaN included).
std::optional<int> Component(double Value)
{
    // Negated as a whole because comparisons with NaN are false: NaN fails the range test and is
    // rejected, while "Value < 0 || Value > 1" would let it through to Round.
    if (!(Value >= 0.0 && Value <= 1.0)) return std::nullopt;
    // For example, 0.2 gives 51 and 1.0 gives 255.
    return Round(Value * 255.0);
}

}  // namespace

std::optional<TColor> PortalColor(const QVariantMap& Results)
{
    // A missing key gives an invalid QVariant, which the conversion test on the next line turns
    // away.
    const QVariant color = Results.value(QStringLiteral("color"));
    if (!color.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = color.value<QDBusArgument>();
    // The signature is compared before anything is extracted, since the reads below report no type
    // mismatch that could be tested here. "(ddd)" is D-Bus notation for a structure of three
    // doubles.
    if (argument.currentSignature() != QLatin1String("(ddd)")) return std::nullopt;
    // The starting values lie outside 0..1, so a component left unassigned would be refused by
    // Component instead of passing as 0.
    double r = -1, g = -1, b = -1;
    argument.beginStructure();
    argument >> r >> g >> b;
    argument.endStructure();
    const std::optional<int> red = Component(r), green = Component(g), blue = Component(b);
    if (!red || !green || !blue) return std::nullopt;
    return RGB(*red, *green, *blue);
}

TPortalScreenSource::TPortalScreenSource() : FBus(QDBusConnection::sessionBus()) {}

TPortalScreenSource::TPortalScreenSource(const QDBusConnection& Bus) : FBus(Bus) {}

QString TPortalScreenSource::Unavailable() const
{
    // Tested first, because without a connection there is no bus interface to ask about services.
    if (!FBus.isConnected())
        return TranslateText(QStringLiteral("Screen colors cannot be picked: there is no desktop session bus."));
    QDBusConnectionInterface* bus = FBus.interface();
    const QString service = QLatin1String(Service);
    // A portal counts as present when it is running or when the bus can start it on demand. The
    // list of activatable names is fetched only if nobody owns the name yet. A query that fails
    // yields false or an empty list, so it reads as no portal.
    if (bus && (bus->isServiceRegistered(service).value() || bus->activatableServiceNames().value().contains(service)))
        return {};
    return TranslateText(QStringLiteral("Screen colors cannot be picked: the desktop offers no color picker portal."));
}

QPoint TPortalScreenSource::CursorPos() const { return QCursor::pos(); }

QSize TPortalScreenSource::ScreenSize() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void TPortalScreenSource::PickColor(TPickDone Done)
{
    // The counter makes each token of this source different (brisval1, brisval2, ...), so
    // overlapping picks listen on different request paths. The request has no parent and no
    // pointer to it is kept; it frees itself in Answer.
    const QString token = QStringLiteral("brisval%1").arg(++FNextToken);
    (new TPortalPickRequest(FBus, token, std::move(Done)))->Start();
}

TPortalPickRequest::TPortalPickRequest(const QDBusConnection& Bus, const QString& Token, IScreenSource::TPickDone Done)
    : FBus(Bus), FToken(Token), FDone(std::move(Done))
{
}

// Listens on the request object the portal will make before calling, so that no answer is missed; a portal
// that answers another object is followed there.
void TPortalPickRequest::Start()
{
    // The portal builds the request path from the caller's unique bus name without its colon and
    // with dots as underscores. With the name ":1.42" and the token "brisval1" the path ends in
    // "request/1_42/brisval1".
    QString sender = FBus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    Listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, FToken));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(TPortalScreenSource::Service),
                                                       QLatin1String(TPortalScreenSource::Path),
                                                       QLatin1String(TPortalScreenSource::Interface),
                                                       QStringLiteral("PickColor"));
    // The empty string names no parent window. handle_token must be the same token that went into
    // the path above, or the portal would answer on another object.
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), FToken}};
    // Asynchronous, so the caller is not blocked while the desktop replies. The watcher is a child
    // of the request and cannot outlive it.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &TPortalPickRequest::Called);
}

void TPortalPickRequest::Listen(const QString& RequestPath)
{
    // One path is followed at a time. FListening is empty on the first call from Start; later the
    // old subscription goes before the new one is made.
    if (!FListening.isEmpty())
        FBus.disconnect(QString(), FListening, QLatin1String(RequestInterface), QStringLiteral("Response"), this,
                        SLOT(Response(uint, QVariantMap)));
    FListening = RequestPath;
    // The slot is given by its text signature, so renaming Response or changing its parameters
    // breaks the link at run time, not when compiling.
    FBus.connect(QString(), FListening, QLatin1String(RequestInterface), QStringLiteral("Response"), this,
                 SLOT(Response(uint, QVariantMap)));
}

void TPortalPickRequest::Called(QDBusPendingCallWatcher* Watcher)
{
    // Deferred because the watcher is still emitting the signal that led here.
    Watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *Watcher;
    // A failed call creates no request to wait for, so the pick must be answered here.
    if (reply.isError()) {
        Answer(std::nullopt, TranslateText(QStringLiteral("The desktop's color picker could not be asked: %1"))
                                 .arg(reply.error().message()));
        return;
    }
    // Success means only that the request exists; the colour still arrives through Response.
    if (const QString path = reply.value().path(); path != FListening) Listen(path);
}

void TPortalPickRequest::Response(uint Code, const QVariantMap& Results)
{
    if (Code == 1) {
        Answer(std::nullopt, TranslateText(QStringLiteral("The color pick was cancelled on the desktop.")));
        return;
    }
    if (Code != 0) {
        Answer(std::nullopt, TranslateText(QStringLiteral("The desktop's color picker failed.")));
        return;
    }
    // Code 0 can still come with a result that holds no usable colour; then the reason is given
    // instead. Why is empty exactly when there is a colour.
    const std::optional<TColor> color = PortalColor(Results);
    Answer(color, color ? QString() : TranslateText(QStringLiteral("The desktop's color picker gave no color.")));
}

void TPortalPickRequest::Answer(std::optional<TColor> Color, const QString& Why)
{
    // Called and Response can both get here, and the object lives on until its deferred deletion;
    // the first answer wins.
    if (FAnswered) return;
    FAnswered = true;
    FBus.disconnect(QString(), FListening, QLatin1String(RequestInterface), QStringLiteral("Response"), this,
                    SLOT(Response(uint, QVariantMap)));
    // Deferred, since this runs inside one of the object's own slots, and scheduled before the
    // callback so that it happens even if the callback throws.
    deleteLater();
    // An exception must not travel on into Qt's event dispatch, which does not support it, so the
    // callback's Exception is logged here.
    try {
        FDone(Color, Why);
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "color pick:" << e.Message();
    }
}

}  // namespace brs::editors
