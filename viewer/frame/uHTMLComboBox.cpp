/*
 * Draws item texts as rich text, in the drop-down list and in the closed combo box alike. Both
 * painting paths take the markup out of the style option, let the style draw the item without it,
 * and then draw a QTextDocument over the text area. The size hint lays out the same kind of
 * document, so rows are measured as they are painted. The markup passes through QtRichText on its
 * way into a document.
 */
#include "uHTMLComboBox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QStylePainter>
#include <QTextDocument>

namespace brs {

namespace {

// The colour names of the program's markup and the colours they stand for.
struct TNamedColor {
    const char* Name;
    const char* Color;
};
constexpr TNamedColor NamedColors[] = {
    {"clBlack", "#000000"},  {"clMaroon", "#800000"}, {"clGreen", "#008000"}, {"clOlive", "#808000"},
    {"clNavy", "#000080"},   {"clPurple", "#800080"}, {"clTeal", "#008080"},  {"clGray", "#808080"},
    {"clSilver", "#C0C0C0"}, {"clRed", "#FF0000"},    {"clLime", "#00FF00"},  {"clYellow", "#FFFF00"},
    {"clBlue", "#0000FF"},   {"clFuchsia", "#FF00FF"}, {"clAqua", "#00FFFF"}, {"clWhite", "#FFFFFF"},
};

// Shared by measuring and painting: a margin or font that differed between the two would give rows
// that do not fit their text.
void Layout(QTextDocument& Document, const QString& Markup, const QFont& Font)
{
    Document.setDefaultFont(Font);
    Document.setDocumentMargin(1);
    Document.setHtml(QtRichText(Markup));
}

}  // namespace

QString QtRichText(const QString& Markup)
{
    // Only the value in quotes is looked at, and "color" and "cl" must be in lower case; the rest
    // of the name may be in either case.
    static const QRegularExpression colorAttribute(QStringLiteral("color=\"(cl[A-Za-z]+)\""));
    QString result;
    qsizetype from = 0;
    auto it = colorAttribute.globalMatch(Markup);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += Markup.mid(from, match.capturedStart() - from);
        QString value = match.captured(1);
        // An unknown name matches no entry and is written back unchanged. After a hit the value is
        // a "#" colour, which no later entry matches, so the loop needs no break.
        for (const TNamedColor& named : NamedColors)
            if (value.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0) value = QLatin1String(named.Color);
        result += QStringLiteral("color=\"%1\"").arg(value);
        from = match.capturedEnd();
    }
    // The tail after the last match; without a match, from is still 0 and the whole markup comes
    // back.
    return result + Markup.mid(from);
}

void TRichTextItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    const QString markup = option.text;
    // Otherwise the style would print the tags as plain text; background, selection and focus
    // still come from it.
    option.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, option.widget);
    QTextDocument document;
    Layout(document, markup, option.font);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    Painter->save();
    // Centres the document vertically: 16 pixels of text in a row of 20 start 2 below the top.
    Painter->translate(textRect.left(), textRect.top() + (textRect.height() - document.size().height()) / 2);
    Painter->setClipRect(textRect.translated(-textRect.topLeft()));
    document.drawContents(Painter);
    Painter->restore();
}

QSize TRichTextItemDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    QTextDocument document;
    Layout(document, option.text, option.font);
    const QSize base = QStyledItemDelegate::sizeHint(Option, Index);
    // Never lower than the plain item, with 8 pixels of spare width.
    return {int(document.idealWidth()) + 8, std::max(base.height(), int(document.size().height()))};
}

THTMLComboBox::THTMLComboBox(QWidget* Parent) : QComboBox(Parent)
{
    setItemDelegate(new TRichTextItemDelegate(this));
}

void THTMLComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString markup = option.currentText;
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    // Without a text the frame and label drawn above are the whole box.
    if (markup.isEmpty()) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QTextDocument document;
    Layout(document, markup, font());
    painter.save();
    painter.translate(field.left(), field.top() + (field.height() - document.size().height()) / 2);
    painter.setClipRect(field.translated(-field.topLeft()));
    document.drawContents(&painter);
    painter.restore();
}

}  // namespace brs
