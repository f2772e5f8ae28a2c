// THTMLComboBox: a combo box whose items are rich text (bold, font colours, the colour names of the
// program's markup such as "clRed"), drawn by a rich-text delegate in the list and in the closed box alike.
// Item texts are markup: callers escape the names they put in.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

namespace brs {

// The markup as Qt's rich text reads it: the program's colour names ("clRed", "clGreen" ...) in font colour
// attributes become the colours they name.
QString QtRichText(const QString& Markup);

class TRichTextItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

class THTMLComboBox : public QComboBox {
public:
    explicit THTMLComboBox(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

}  // namespace brs
