/*
 * Works on colours held as 0x00BBGGRR, where a negative value names a system colour by its low
 * byte. ColorFromSysColor resolves such a value through a table, and the HTML, arithmetic and grey
 * routines call it before they take components apart. ColorToHsv and HsvToColor convert between
 * RGB and whole-number hue, saturation and value; GetMatchingColors resolves its base once, moves
 * these three numbers by the hue band and converts back. RGB does not limit its components, so
 * callers must keep them in 0..255.
 */
#include "omPublic_Color.h"

#include "foundation/base/SysUtils.h"
#include "omPublic_Text.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace brs {

namespace {

// The desktop colours a system colour refers to: the palette role that stands for it here, and the
// classic value used when there is no GUI application (or no role).
struct SysColorEntry {
    // NoRole means that the palette has no counterpart and the fixed values are used even in a GUI
    // application.
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
    int R, G, B;
};

constexpr QPalette::ColorGroup A = QPalette::Active, I = QPalette::Inactive, D = QPalette::Disabled;

// Indexed by the low byte of a system colour, so the order is fixed and the unassigned row must
// stay to keep the later ones in place. Entry 15, for example, is clBtnFace.
const SysColorEntry kSysColors[] = {
    {A, QPalette::Button, 200, 200, 200},           // clScrollBar
    {A, QPalette::NoRole, 0, 0, 0},                 // clBackground (the desktop)
    {A, QPalette::Highlight, 153, 180, 209},        // clActiveCaption
    {I, QPalette::Highlight, 191, 205, 219},        // clInactiveCaption
    {A, QPalette::Window, 240, 240, 240},           // clMenu
    {A, QPalette::Base, 255, 255, 255},             // clWindow
    {A, QPalette::WindowText, 100, 100, 100},       // clWindowFrame
    {A, QPalette::WindowText, 0, 0, 0},             // clMenuText
    {A, QPalette::Text, 0, 0, 0},                   // clWindowText
    {A, QPalette::HighlightedText, 0, 0, 0},        // clCaptionText
    {A, QPalette::Window, 180, 180, 180},           // clActiveBorder
    {I, QPalette::Window, 244, 247, 252},           // clInactiveBorder
    {A, QPalette::Dark, 171, 171, 171},             // clAppWorkSpace
    {A, QPalette::Highlight, 51, 153, 255},         // clHighlight
    {A, QPalette::HighlightedText, 255, 255, 255},  // clHighlightText
    {A, QPalette::Button, 240, 240, 240},           // clBtnFace
    {A, QPalette::Dark, 160, 160, 160},             // clBtnShadow
    {D, QPalette::Text, 109, 109, 109},             // clGrayText
    {A, QPalette::ButtonText, 0, 0, 0},             // clBtnText
    {I, QPalette::HighlightedText, 0, 0, 0},        // clInactiveCaptionText
    {A, QPalette::Light, 255, 255, 255},            // clBtnHighlight
    {A, QPalette::Shadow, 105, 105, 105},           // cl3DDkShadow
    {A, QPalette::Midlight, 227, 227, 227},         // cl3DLight
    {A, QPalette::ToolTipText, 0, 0, 0},            // clInfoText
    {A, QPalette::ToolTipBase, 255, 255, 225},      // clInfoBk
    {A, QPalette::NoRole, 0, 0, 0},                 // (unassigned)
    {A, QPalette::Link, 0, 102, 204},               // clHotLight
    {A, QPalette::Highlight, 185, 209, 234},        // clGradientActiveCaption
    {I, QPalette::Highlight, 215, 228, 242},        // clGradientInactiveCaption
    {A, QPalette::Highlight, 51, 153, 255},         // clMenuHighlight
    {A, QPalette::Window, 240, 240, 240},           // clMenuBar
};

int Clamp100(int x) { return std::clamp(x, 0, 100); }

// Expects v in 0..100 and stretches it to 0..255: 20 gives 51 and 100 gives 255.
TColor GrayOfValue(int v)
{
    const int c = Round(v * 2.55);
    return RGB(c, c, c);
}

}  // namespace

TColor TMatchingColors::operator[](int index) const
{
    // Must keep the order of the members in the struct, since callers address the colours by
    // number.
    const TColor all[] = {Base, Shade, Companion, CompanionShade, InverseGray, Gray};
    if (index < 0 || index > 5)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return all[index];
}

QString ColorToHTMLColor(TColor color)
{
    // Red is the lowest byte of a TColor but comes first in the text: 0x0000FF gives "#FF0000".
    const TColor c = ColorFromSysColor(color);
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

TColor HTMLColorToColor(const QString& text)
{
    if (text.size() != 7 || text[0] != QLatin1Char('#'))
        return clBlack;
    // Needed because toUInt with base 16 also takes forms such as a "0x" prefix; "#0x12AB" has the
    // right length but is no colour.
    if (!std::all_of(text.begin() + 1, text.end(), [](QChar c) { return HexDigitValue(c) >= 0; }))
        return clBlack;
    const uint value = text.mid(1).toUInt(nullptr, 16);
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

TColor ColorFromSysColor(TColor color)
{
    if (color >= 0)
        return color;
    // The other bits of a negative value are ignored; an index past the table gives black.
    const int index = color & 0xFF;
    if (index >= static_cast<int>(std::size(kSysColors)))
        return clBlack;
    const SysColorEntry& e = kSysColors[index];
    // A program with only a QCoreApplication, or with no application object at all, fails the cast
    // and gets the fixed values. The palette is asked anew on each call, so the result follows a
    // change of the desktop colours.
    if (e.Role != QPalette::NoRole && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QColor q = QGuiApplication::palette().color(e.Group, e.Role);
        return RGB(q.red(), q.green(), q.blue());
    }
    return RGB(e.R, e.G, e.B);
}

TColor ColorInvert(TColor color)
{
    const TColor c = ColorFromSysColor(color);
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

TColor ColorMinus(TColor a, TColor b)
{
    // b must be a plain RGB value, as its bytes are taken unresolved. Stopping at 0 per component
    // keeps a negative difference from spilling into the neighbouring bytes.
    const TColor c = ColorFromSysColor(a);
    return RGB(std::max(GetRValue(c) - GetRValue(b), 0), std::max(GetGValue(c) - GetGValue(b), 0),
               std::max(GetBValue(c) - GetBValue(b), 0));
}

TColor ColorAdd(TColor a, TColor b)
{
    const TColor c = ColorFromSysColor(a);
    return RGB(std::min(GetRValue(c) + GetRValue(b), 255), std::min(GetGValue(c) + GetGValue(b), 255),
               std::min(GetBValue(c) + GetBValue(b), 255));
}

TColor ColorGray(TColor color, int method)
{
    const TColor c = ColorFromSysColor(color);
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // For (200, 100, 50) max is 200, min 50 and avg 116 (the division drops the rest), so the
    // methods give 55, 84, 150 and 116 in their numeric order. A colour that is already grey turns
    // black with gctAverage and gctPartial.
    const int max = std::max({r, g, b}), min = std::min({r, g, b}), avg = (r + g + b) / 3;
    int e;
    switch (method) {
    case gctMaximized: e = 255 - max; break;
    case gctAverage: e = max - avg; break;
    case gctPartial: e = max - min; break;
    case gctNone: e = avg; break;
    default: e = 128; break;
    }
    return RGB(e, e, e);
}

THsv ColorToHsv(TColor color)
{
    // The colour must be resolved already. (200, 100, 50) gives hue 60 * 50 / 150 = 20, saturation
    // 75 and value 78.
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const double v = max * 100.0 / 255;
    const double s = max > 0 ? (max - min) * 100.0 / max : 0;
    double h = 0;
    // Greys and black have no hue and keep 0; this also avoids dividing by a zero d.
    if (s != 0) {
        const double d = max - min;
        if (r == max) h = 60 * (g - b) / d;
        else if (g == max) h = 60 * (b - r) / d + 120;
        else h = 60 * (r - g) / d + 240;
        // Red as maximum with more blue than green gives a negative angle: (200, 50, 100) yields
        // -20, stored as 340. Rounding can still produce 360.
        if (h < 0) h += 360;
    }
    return THsv{Round(h), Round(s), Round(v)};
}

TColor HsvToColor(const THsv& hsv)
{
    // Without saturation the hue plays no part.
    if (hsv.S == 0)
        return GrayOfValue(hsv.V);
    const double h = hsv.H / 60.0;
    // i is the 60-degree sector and f the position within it. Hue 20, saturation 75, value 78
    // falls into sector 0 and gives (199, 99, 50): a round trip through whole numbers can shift a
    // component slightly.
    const int i = static_cast<int>(std::floor(h));
    const double f = h - i;
    const double v = hsv.V / 100.0, s = hsv.S / 100.0;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    // The wrap lets hues outside 0..359 through: 360 lands in sector 0 with f = 0, the same as 0.
    switch (((i % 6) + 6) % 6) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    return RGB(Round(r * 255), Round(g * 255), Round(b * 255));
}

TMatchingColors GetMatchingColors(TColor color)
{
    TMatchingColors m;
    m.Base = ColorFromSysColor(color);
    const auto [H, S, V] = ColorToHsv(m.Base);
    // Stays within 30..100 without clamping: 70 becomes 100 and 71 becomes 41.
    const int V2 = V > 70 ? V - 30 : V + 30;
    m.Shade = HsvToColor({H, S, V2});
    // Likewise stays within 11..90; used only in the last band.
    const int S2 = S > 50 ? S - 40 : S + 40;
    THsv a, b;
    // The first band that fits wins, and greys come here with hue 0 and stay grey. Base (200, 100,
    // 50) has hue 20, so the companion gets {40, 75, 78} and its shade {40, 75, 48}. Results of
    // subtracting or adding a fixed step to S or V are clamped where they could leave 0..100, and
    // the last band wraps the hue: 350 becomes 10.
    if (H < 30)       { a = {H + 20, S, V};                           b = {H + 20, S, V2}; }
    else if (H < 60)  { a = {H + 150, Clamp100(S - 30), Clamp100(V - 20)}; b = {H + 150, Clamp100(S - 70), Clamp100(V + 20)}; }
    else if (H < 180) { a = {H - 40, S, V};                           b = {H - 40, S, V2}; }
    else if (H < 220) { a = {H - 160, S, V};                          b = {H - 170, S, V2}; }
    else if (H < 300) { a = {H, Clamp100(S - 60), V};                 b = {H, Clamp100(S - 60), V2}; }
    else              { a = {(H + 20) % 360, S2, V};                  b = {(H + 20) % 360, S2, V2}; }
    m.Companion = HsvToColor(a);
    m.CompanionShade = HsvToColor(b);
    // Value 78 gives an inverse grey of value 22, which is component 56, beside a grey of 199.
    m.InverseGray = GrayOfValue(100 - V);
    m.Gray = GrayOfValue(V);
    return m;
}

}  // namespace brs
