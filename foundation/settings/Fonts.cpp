/*
 * Publishes the font's properties for streaming and converts a font between its forms: points and
 * pixel height, another TFont, and a QFont. Height is the one measure kept; Size is worked out
 * from it and written back through it.
 */
#include "Fonts.h"

#include "foundation/base/SysUtils.h"
#include "foundation/objects/ComponentStream.h"

namespace brs {

BRS_PUBLISHED(TFont,
    prop("Charset", &Self::Charset),
    prop("Color", &Self::Color),
    prop("Height", &Self::Height),
    prop("Name", &Self::Name),
    prop("Pitch", &Self::Pitch).Default(fpDefault),
    prop("Size", &Self::Size, &Self::SetSize).Stored(false),
    prop("Style", &Self::Style))

namespace {
// A new font has a name: one emptied since is written, so that it reads back empty.
[[maybe_unused]] const bool NameDeclared = DeclareTextDefault("TFont", "Name");
}  // namespace

int TFont::MulDivPoints(int Points) { return MulDiv(Points, PixelsPerInch, 72); }

// The minus undoes the one SetSize puts in: 8 points are stored as Height -11, and 11 * 72 / 96 =
// 8.25 reads back as 8.
int TFont::Size() const { return -MulDiv(Height, 72, PixelsPerInch); }

void TFont::Assign(TPersistent* Source)
{
    if (auto* src = dynamic_cast<TFont*>(Source)) {
        Charset = src->Charset;
        Color = src->Color;
        Height = src->Height;
        Name = src->Name;
        Pitch = src->Pitch;
        Style = src->Style;
        return;
    }
    TPersistent::Assign(Source);
}

QFont TFont::ToQFont() const
{
    QFont font(Name);
    // Qt takes no sign and refuses a pixel size below 1, so the magnitude is passed and Height 0
    // becomes 1.
    font.setPixelSize(std::max(1, std::abs(Height)));
    font.setBold(Style.Contains(fsBold));
    font.setItalic(Style.Contains(fsItalic));
    font.setUnderline(Style.Contains(fsUnderline));
    font.setStrikeOut(Style.Contains(fsStrikeOut));
    if (Pitch == fpFixed) font.setFixedPitch(true);
    return font;
}

}  // namespace brs
