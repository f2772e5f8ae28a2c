// TfrmSplash: the program's splash and about window: a borderless picture with the version, the home page
// and support links, and a hidden update frame that checks silently for updates each time the window is
// shown. ShowSplash(seconds) shows it for a few seconds (splash) or, with 0, until the user closes it
// (about box, with "&Close" and the "show on startup..." light). The one window is made on the first
// ShowSplash and freed when the application ends.
//
// TfrmSplash with ShowSplash and SplashIsVisible: the splash and about window, its "show on startup..." light
// (TLedToggle) and its hidden update frame; the art is images/SPLASH.png (drawn by images/draw.sh)
#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace brs {

class TfraWebUpdate;

// A small light with a caption that toggles on a click: green when off, lime when lit.
class TLedToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit TLedToggle(const QString& Caption, QWidget* Parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TfrmSplash : public QWidget {
    Q_OBJECT

public:
    // Frame: the update frame to carry (taken over); none makes a TfraWebUpdate.
    explicit TfrmSplash(TfraWebUpdate* Frame = nullptr);
    // The update frame reads its settings once more.
    ~TfrmSplash() override;

    // Shows the window as ShowSplash does.
    void ShowSplash(int Delay);
    // 0: about mode with "&Close" and the light; otherwise the splash, hidden after Delay seconds.
    void SetDelay(double Delay);
    void SetVersion(const QString& Version) { FVersion = Version; }
    // An empty caption shows the address.
    void SetHomepage(const QString& Address, const QString& Caption);

    void Timer1Timer();
    void Image1Click();
    void lblHomepageClick();
    void Label1Click();
    void ldShowOnStartupClick();

    QLabel* Image1;
    QLabel* lblHomepage;
    QLabel* Label1;
    QLabel* lblBuild;
    TLedToggle* ldShowOnStartup;
    QPushButton* pbClose;
    TfraWebUpdate* fraWebUpdate1;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CheckForUpdates();
    QString FVersion;
    QString FHomepage;
    bool FTranslated = false;
};

// Shows the window (made on the first call): 0 the about box, any other number of seconds the splash.
// A splash while the tip of the day is on shows nothing and only starts the silent update check.
void ShowSplash(int Delay);
// True while the window is on screen.
bool SplashIsVisible();

}  // namespace brs
