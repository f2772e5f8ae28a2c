/*
 * Supplies the caption side of a shared overlay list: the wording of columns and actions, the
 * texts of a row, the name of an item, the edit dialog and the drawing of the whole list. The base
 * class passes items as TPositionedObject and the overrides cast them to TImageCaption without a
 * check, so the list must hold captions only. CaptionRowTexts stands outside the class and needs
 * nothing but a caption.
 */
#include "ufCaptions.h"

#include "dialogImageCaption.h"

#include "effects/uEffectProcessor.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>

namespace brs::editors {

namespace {

const TOverlayListTexts CaptionTexts{
    "lvCaptions",
    {QStringLiteral("Caption Text"), QStringLiteral("Align"), QStringLiteral("Font"), QStringLiteral("Color"),
     QStringLiteral("Border")},
    {150, 0, 80, 80, 120},
    "actNewCaption", "&New Caption", "add a new caption...",
    "actEditCaption", "&Edit Caption", "change the selected caption...",
    "actDeleteCaption", "&Delete Caption", "delete the selected caption...",
    "move this caption up...", "move this caption down...", "preview the caption list...",
    "Are you sure to delete caption %s from the list?",
};

constexpr int ShownTextLength = 30;

// The blanks and line breaks a shown caption text is trimmed of.
QString TrimBlanks(const QString& Text)
{
    // The kept text is the half-open range from first to last. A text of blanks alone lets the two
    // meet, which gives an empty string.
    qsizetype first = 0, last = Text.size();
    auto blank = [](QChar c) { return c.unicode() <= 32; };
    while (first < last && blank(Text[first])) ++first;
    while (last > first && blank(Text[last - 1])) --last;
    return Text.mid(first, last - first);
}

QString AlignmentText(TAlignment Alignment)
{
    // The alignment value is the index, so the order here must stay that of TAlignment, with right
    // before center.
    static const char* const texts[] = {"Left", "Right", "Center"};
    return TranslateText(QLatin1String(texts[Alignment]));
}

QString HtmlColor(TColor Color) { return ColorToHTMLColor(Color).toLower(); }

}  // namespace

QStringList CaptionRowTexts(TImageCaption* Caption)
{
    const TStringList* lines = Caption->CaptionText();
    QString text = TranslateText(QStringLiteral("(none)"));
    // Lines are counted before trimming: a caption whose lines are all blank shows an empty text,
    // not "(none)".
    if (lines->Count() > 0) {
        text = TrimBlanks(lines->Text());
        if (text.size() > ShownTextLength) text = ShortStringStyle(text, ShownTextLength, true, QStringLiteral("..."));
    }
    const TFont* font = Caption->CaptionsFont();
    // The order of the texts must follow the column headings in CaptionTexts.
    return {text, AlignmentText(Caption->TextAlignment), QStringLiteral("%1 %2pt").arg(font->Name).arg(font->Size()),
            HtmlColor(Caption->CaptionsColor),
            QStringLiteral("%1 %2px").arg(HtmlColor(Caption->CaptionsBorderColor)).arg(Caption->CaptionsBorderWidth)};
}

TfraCaptions::TfraCaptions(QWidget* Parent) : TfraOverlayList(CaptionTexts, Parent)
{
    setObjectName(QStringLiteral("fraCaptions"));
}

QStringList TfraCaptions::RowTexts(TPositionedObject* Item) const
{
    return CaptionRowTexts(static_cast<TImageCaption*>(Item));
}

QString TfraCaptions::ItemName(TPositionedObject* Item) const
{
    return static_cast<TImageCaption*>(Item)->Description();
}

bool TfraCaptions::EditItem(TPositionedObject* Item)
{
    return EditInDialog<TdlgImageCaption>(this, Item, SampleImage, [](const TdlgImageCaption& D) { return D.GetCaption(); });
}

void TfraCaptions::DrawList(TImageItem* Record)
{
    TEffectProcessor processor(nullptr, false);
    processor.EffectCaptions(Record, Captions(), nullptr);
}

}  // namespace brs::editors
