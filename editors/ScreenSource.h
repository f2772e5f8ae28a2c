// Where the colour picker reads the screen from. A live source reads the N x N square of screen pixels at a
// point on every tick (X11: only that square, never the whole screen); a one-shot source lets the desktop pick
// one colour (the Wayland desktop portal, which gives no screen pixels). The process uses one source: the one
// installed (tests install a synthetic screen), otherwise the platform's.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace brs::editors {

class IScreenSource {
public:
    virtual ~IScreenSource() = default;

    // Why the screen cannot be read here (the capture button's hint); empty when it can.
    virtual QString Unavailable() const = 0;
    // True: Square is read on every tick. False: PickColor asks the desktop for one colour.
    virtual bool Live() const { return true; }
    // The pointer's position and the size of the screen under it, in device pixels.
    virtual QPoint CursorPos() const = 0;
    virtual QSize ScreenSize() const = 0;
    // The N x N pixels whose top-left corner is TopLeft (device pixels); pixels beyond the screen's edge are
    // black. A null image when the screen cannot be read now.
    virtual QImage Square(QPoint TopLeft, int N) = 0;

    // The answer of a one-shot pick: the colour, or none and why not.
    using TPickDone = std::function<void(std::optional<TColor> Color, const QString& Why)>;
    // Asks for one colour; Done runs once, possibly before PickColor returns. Without a desktop picker: none.
    virtual void PickColor(TPickDone Done) { Done(std::nullopt, Unavailable()); }
};

// Reads the screen of an X11 display through QScreen::grabWindow, one square at a time.
class TX11ScreenSource : public IScreenSource {
public:
    QString Unavailable() const override;
    QPoint CursorPos() const override;
    QSize ScreenSize() const override;
    QImage Square(QPoint TopLeft, int N) override;
};

// A display whose pixels cannot be read (offscreen, or any platform without a picker).
class TNoScreenSource : public IScreenSource {
public:
    explicit TNoScreenSource(QString Why) : FWhy(std::move(Why)) {}
    QString Unavailable() const override { return FWhy; }
    QPoint CursorPos() const override { return {}; }
    QSize ScreenSize() const override { return {}; }
    QImage Square(QPoint, int) override { return {}; }

private:
    QString FWhy;
};

// The source in use (not owned): the one installed, otherwise the platform's (made on first use).
IScreenSource& ScreenSource();
// Installs a source (null: the platform's again) and answers the one it replaces.
IScreenSource* SetScreenSource(IScreenSource* Source);

class TScreenSourceScope {
public:
    explicit TScreenSourceScope(IScreenSource* Source) : FPrevious(SetScreenSource(Source)) {}
    ~TScreenSourceScope() { SetScreenSource(FPrevious); }
    TScreenSourceScope(const TScreenSourceScope&) = delete;
    TScreenSourceScope& operator=(const TScreenSourceScope&) = delete;

private:
    IScreenSource* FPrevious;
};

}  // namespace brs::editors
