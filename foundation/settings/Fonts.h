// The platform's font object as settings carry it: name, height in pixels (negative: the character height,
// as the platform stores it), character set, colour, pitch and style. Size in points is derived from the
// height at 96 pixels per inch and is not stored.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QFont>

namespace brs {

BRS_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed)
BRS_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;

class TFont : public TPersistent {
    BRS_CLASS(TFont, TPersistent)
public:
    // The pixels per inch the height and the size are converted with.
    static constexpr int PixelsPerInch = 96;

    TFont() = default;
    void Assign(TPersistent* Source) override;

    int Size() const;  // points
    void SetSize(int Value) { Height = -MulDivPoints(Value); }
    // The font for drawing with Qt (colour apart).
    QFont ToQFont() const;

    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int Height = -11;  // 8 points
    QString Name = QStringLiteral("MS Sans Serif");
    TFontPitch Pitch = fpDefault;
    TFontStyles Style;

private:
    static int MulDivPoints(int Points);
};

}  // namespace brs
