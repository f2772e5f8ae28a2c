// The helper unit's colour routines: the HTML text form of a colour, system colours resolved to the
// desktop's current RGB value, component-wise arithmetic, grey values, and a scheme of matching colours
// derived from one base colour through hue, saturation and value.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QString>

namespace brs {

// Grey methods of ColorGray.
enum TGrayConvertType : int { gctMaximized = 0, gctAverage = 1, gctPartial = 2, gctNone = 3 };

// Six colours derived from a base colour, in this order.
struct TMatchingColors {
    TColor Base;            // the base, system colours resolved
    TColor Shade;           // the base with its value moved by 30 towards the middle
    TColor Companion;       // a colour of a related hue, by the base's hue band
    TColor CompanionShade;  // the companion's partner
    TColor InverseGray;     // a grey of the inverted value
    TColor Gray;            // a grey of the same value
    TColor operator[](int index) const;  // 0..5 in the order above
};

// Hue in degrees (0..360), saturation and value in per cent (0..100).
struct THsv {
    int H, S, V;
};

// "#RRGGBB" with upper-case digits (system colours resolved).
QString ColorToHTMLColor(TColor color);
// The colour of "#RRGGBB" (digits of either case); 0 (black) for any other text.
TColor HTMLColorToColor(const QString& text);
// A system colour (negative value) resolved to the RGB value the desktop uses for it now (the
// application palette; classic defaults when there is no GUI application); other values unchanged.
TColor ColorFromSysColor(TColor color);
TColor ColorInvert(TColor color);
// Components max(a - b, 0) and min(a + b, 255); only a is resolved when it is a system colour.
TColor ColorMinus(TColor a, TColor b);
TColor ColorAdd(TColor a, TColor b);
// The grey (e, e, e) by method: gctMaximized 255 - max, gctAverage max - avg, gctPartial max - min,
// gctNone avg, anything else 128.
TColor ColorGray(TColor color, int method);
TMatchingColors GetMatchingColors(TColor color);

// Conversions between an RGB colour and hue, saturation and value, each rounded halves to even.
THsv ColorToHsv(TColor color);
TColor HsvToColor(const THsv& hsv);

// Components of an RGB value 0x00BBGGRR.
inline int GetRValue(TColor c) { return c & 0xFF; }
inline int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline int GetBValue(TColor c) { return (c >> 16) & 0xFF; }
inline TColor RGB(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

}  // namespace brs
