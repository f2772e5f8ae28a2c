/*
 * Builds one borderless 550 x 400 window that serves as a timed splash or as an about box,
 * depending on the delay passed in. The free ShowSplash makes the shared instance when needed; the
 * member of the same name fills in version, links and delay before the window appears. showEvent
 * then starts the hide timer, completes the build label and queues the silent update check. Clicks
 * on the picture and the two links arrive through eventFilter, since plain labels have no click
 * signal.
 */
#include "formSplash.h"

#include "ufWebUpdate.h"
#include "uShellLog.h"

#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/omPublic_Shell.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace brs {

namespace {

constexpr int ClientWidth = 550;
constexpr int ClientHeight = 400;
constexpr int LabelRight = 20;  // the right-aligned labels end this far from the right edge

// Gives a setting of the root section as trimmed text; a missing value and one of blanks both come
// out empty, so callers need only test isEmpty().
QString RootText(const char* Name)
{
    const Variant value = ReadFromRegistry(QString(), QLatin1String(Name), QString());
    return value.IsEmptyOrNull() ? QString() : value.ToString().trimmed();
}

QLabel* RightLabel(QWidget* Parent, const char* Name, int Top)
{
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The label spans the right half of the window less the margin: it starts at 275 and is 255
    // wide, so it ends at 530.
    label->setGeometry(ClientWidth / 2, Top, ClientWidth / 2 - LabelRight, 14);
    return label;
}

TfrmSplash* TheSplash = nullptr;

// Runs as a Qt post routine, while the application object is being destroyed, because a widget
// must not outlive it. The pointer is cleared so that SplashIsVisible answers false afterwards.
void FreeSplash()
{
    delete TheSplash;
    TheSplash = nullptr;
}

TfrmSplash& Splash()
{
    if (!TheSplash) {
        TheSplash = new TfrmSplash;
        qAddPostRoutine(FreeSplash);
    }
    return *TheSplash;
}

}  // namespace

// ---- The light ----------------------------------------------------------------------------------------------

TLedToggle::TLedToggle(const QString& Caption, QWidget* Parent) : QAbstractButton(Parent)
{
    setText(Caption);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

// The 26 covers the lamp and its gap: paintEvent starts the text at x = 24 (lamp.right() is 18,
// plus 6), which leaves 2 pixels spare after the caption.
QSize TLedToggle::sizeHint() const { return QSize(26 + fontMetrics().horizontalAdvance(text()), 16); }

void TLedToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect lamp(1, 2, 18, 11);
    painter.setPen(QColor(0x20, 0x40, 0x20));
    painter.setBrush(isChecked() ? QColor(0x00, 0xFF, 0x00) : QColor(0x00, 0x80, 0x00));
    painter.drawRect(lamp);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(lamp.right() + 6, 0, width() - lamp.right() - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

// ---- The window ---------------------------------------------------------------------------------------------

TfrmSplash::TfrmSplash(TfraWebUpdate* Frame)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // Made before the other children, so it lies beneath them: siblings stack in order of
    // creation, and the picture fills the whole window.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, ClientWidth, ClientHeight);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/brisval/shell/SPLASH.png")));
    Image1->installEventFilter(this);

    lblBuild = RightLabel(this, "lblBuild", 217);
    lblHomepage = RightLabel(this, "lblHomepage", 231);
    lblHomepage->setCursor(Qt::PointingHandCursor);
    lblHomepage->installEventFilter(this);
    Label1 = RightLabel(this, "Label1", 244);
    Label1->setText(QStringLiteral("visit our support forum"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);
    for (QLabel* label : {lblBuild, lblHomepage, Label1}) label->setStyleSheet(QStringLiteral("color: white;"));

    ldShowOnStartup = new TLedToggle(QStringLiteral("show on startup..."), this);
    ldShowOnStartup->setObjectName(QStringLiteral("ldShowOnStartup"));
    ldShowOnStartup->setStyleSheet(QStringLiteral("color: white;"));
    ldShowOnStartup->move(20, 241);
    ldShowOnStartup->resize(ldShowOnStartup->sizeHint());
    // clicked, unlike toggled, is not emitted by setChecked, so loading the stored state below
    // does not write the setting back.
    connect(ldShowOnStartup, &TLedToggle::clicked, this, &TfrmSplash::ldShowOnStartupClick);

    pbClose = new QPushButton(QStringLiteral("&Close"), this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->resize(75, 25);
    pbClose->move((ClientWidth - pbClose->width()) / 2, 233);
    connect(pbClose, &QPushButton::clicked, this, &QWidget::hide);

    fraWebUpdate1 = Frame ? Frame : new TfraWebUpdate;
    // As a child the frame is deleted with the window, whether it was passed in or made here.
    fraWebUpdate1->setParent(this);
    fraWebUpdate1->setObjectName(QStringLiteral("fraWebUpdate1"));
    fraWebUpdate1->hide();

    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &TfrmSplash::Timer1Timer);

    // Without a stored value the light is lit, as if 1 had been stored.
    ldShowOnStartup->setChecked(ReadStoredNumber(QString(), QStringLiteral("ShowSplash")).value_or(1) == 1);
    SetDelay(3);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// The children are deleted only later, by the base class destructor, so the frame is still alive
// here.
TfrmSplash::~TfrmSplash() { fraWebUpdate1->LoadSettings(); }

void TfrmSplash::SetDelay(double Delay)
{
    const bool about = Delay == 0;
    pbClose->setVisible(about);
    ldShowOnStartup->setVisible(about);
    pbClose->setDefault(about);
    update();
    Timer1->stop();
    // Only sets the interval, for example 2.5 seconds to 2500 ms; showEvent starts the timer, so
    // the time counts from the window's appearance.
    Timer1->setInterval(std::max(0, int(std::lround(Delay * 1000))));
}

void TfrmSplash::SetHomepage(const QString& Address, const QString& Caption)
{
    FHomepage = Address;
    lblHomepage->setText(Caption.isEmpty() ? Address : Caption);
    lblHomepage->setVisible(!Address.isEmpty());
}

void TfrmSplash::ShowSplash(int Delay)
{
    // Must come before show(), because showEvent builds the label text from the stored version.
    SetVersion(VersionCode);
    SetDelay(Delay);
    SetHomepage(RootText("HomePage"), QString());
    Label1->setVisible(!RootText("SupportForum").isEmpty());
    // With no window shown, showEvent does not run, so the update check it would queue is queued
    // here instead.
    if (Delay != 0 && ShowTipOfTheDay)
        QMetaObject::invokeMethod(this, &TfrmSplash::CheckForUpdates, Qt::QueuedConnection);
    else
        show();
}

void TfrmSplash::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (!FTranslated) {
        FTranslated = true;
        TranslateForm(this);
    }
    // A zero interval never fires, so the about box stays.
    if (Timer1->interval() > 0) Timer1->start();
    // Composed at each show, since SetVersion only stores the text and leaves the label alone.
    lblBuild->setText(TranslateText(QStringLiteral("build")) + QLatin1Char(' ') + FVersion);
    // Queued, so the check starts from the event loop after this handler has returned and does not
    // hold up showing the window.
    QMetaObject::invokeMethod(this, &TfrmSplash::CheckForUpdates, Qt::QueuedConnection);
}

void TfrmSplash::CheckForUpdates()
{
    fraWebUpdate1->LoadSettings();
    fraWebUpdate1->CheckForUpdates(true);
}

void TfrmSplash::Timer1Timer()
{
    // The timer repeats, so it is stopped at its first timeout. A click may have hidden the window
    // earlier, in which case nothing else is left to do.
    Timer1->stop();
    if (isVisible()) hide();
}

void TfrmSplash::Image1Click() { hide(); }

void TfrmSplash::lblHomepageClick() { OpenHTTPAddress(0, FHomepage); }

// Reads the address anew at each click, whereas the home page link uses the one kept by
// SetHomepage.
void TfrmSplash::Label1Click() { OpenHTTPAddress(0, RootText("SupportForum")); }

void TfrmSplash::ldShowOnStartupClick()
{
    WriteToRegistry(QString(), QStringLiteral("ShowSplash"), ldShowOnStartup->isChecked() ? 1 : 0);
}

// Acts on release of the left button; the type is tested first, which makes the cast to a mouse
// event valid. The event is then passed on, not swallowed.
bool TfrmSplash::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        if (Watched == Image1) Image1Click();
        else if (Watched == lblHomepage) lblHomepageClick();
        else if (Watched == Label1) Label1Click();
    }
    return QWidget::eventFilter(Watched, Event);
}

void ShowSplash(int Delay) { Splash().ShowSplash(Delay); }

// Tests the pointer instead of calling Splash(), so that asking does not create the window.
bool SplashIsVisible() { return TheSplash && TheSplash->isVisible(); }

}  // namespace brs
