/*
 * A plain text editor for source code with a line number strip, a right margin line and a word
 * completion popup. The strip is a child widget that hands its painting back to the editor, which
 * knows where the text blocks lie. One width function sets the room left beside the text, the
 * strip's geometry and its size hint, so the three agree. Ctrl+Space opens the popup on the word
 * at the cursor, and the chosen word comes back through the completer's signal to be inserted.
 */
#include "SourceMemo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace brs::script {

// Painting goes through the memo because the block geometry calls it needs are protected members
// of QPlainTextEdit. The memo is also the parent, so it deletes the strip and the pointer stays
// valid.
class TSourceGutter : public QWidget {
public:
    explicit TSourceGutter(TSourceMemo* Memo) : QWidget(Memo), FMemo(Memo) {}
    QSize sizeHint() const override { return {FMemo->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* Event) override { FMemo->PaintGutter(Event); }

private:
    TSourceMemo* FMemo;
};

const QStringList& TSourceMemo::CompletionWords()
{
    static const QStringList words{QStringLiteral("ShowMessage"), QStringLiteral("MessageDlg")};
    return words;
}

TSourceMemo::TSourceMemo(QWidget* Parent) : QPlainTextEdit(Parent), FGutter(new TSourceGutter(this))
{
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The font must be set before this: the tab distance and the strip width are both measured
    // from it.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * TabSize);
    QPalette p = palette();
    p.setColor(QPalette::Highlight, QColor(0, 0, 0x80));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 0, 0x80));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(p);
    setViewportMargins(GutterWidth(), 0, 0, 0);
    // Keeps the strip in step with the text: a scroll moves its pixels by the same distance, any
    // other request repaints just the same band of height.
    connect(this, &QPlainTextEdit::updateRequest, FGutter, [this](const QRect& rect, int dy) {
        if (dy) FGutter->scroll(0, dy);
        else FGutter->update(0, rect.y(), FGutter->width(), rect.height());
    });
    FCompleter = new QCompleter(new QStringListModel(CompletionWords(), this), this);
    FCompleter->setWidget(this);
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    FCompleter->setCompletionMode(QCompleter::PopupCompletion);
    connect(FCompleter, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& w) { InsertCompletion(w); });
}

// A document has at least one block, so an empty text gives one empty line, which is turned into
// an empty list. "a\nb\n" has three blocks and gives "a" and "b"; only one trailing empty line is
// dropped.
QStringList TSourceMemo::Lines() const
{
    QStringList lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    // A text that ends with a line break has no extra empty line.
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() == 1 && lines.first().isEmpty()) lines.clear();
    return lines;
}

// Replacing the whole text this way also clears the undo history.
void TSourceMemo::SetLines(const QStringList& Lines) { setPlainText(Lines.join(QLatin1Char('\n'))); }

int TSourceMemo::GutterWidth() const { return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * GutterDigits; }

// Pads on the left to the digit count; a longer number is kept whole.
QString TSourceMemo::GutterText(int Line) { return QStringLiteral("%1").arg(Line, GutterDigits, 10, QLatin1Char(' ')); }

void TSourceMemo::resizeEvent(QResizeEvent* Event)
{
    QPlainTextEdit::resizeEvent(Event);
    const QRect r = contentsRect();
    // No layout manages the strip, so it is placed by hand on each resize, inside the frame and
    // over the viewport's left margin.
    FGutter->setGeometry(r.left(), r.top(), GutterWidth(), r.height());
}

void TSourceMemo::paintEvent(QPaintEvent* Event)
{
    QPlainTextEdit::paintEvent(Event);
    QPainter painter(viewport());
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    // Subtracting the scroll position ties the line to a text column. With a margin of 4, an "M"
    // of 8 pixels and a column of 80, it is at 644, or at 544 after scrolling by 100.
    const int x = int(document()->documentMargin()) + fontMetrics().horizontalAdvance(QLatin1Char('M')) * RightMargin -
                  horizontalScrollBar()->value();
    painter.drawLine(x, 0, x, viewport()->height());
}

void TSourceMemo::PaintGutter(QPaintEvent* Event)
{
    QPainter painter(FGutter);
    painter.fillRect(Event->rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    QTextBlock block = firstVisibleBlock();
    // The content offset turns document positions into viewport ones. They serve for the strip as
    // well, as the viewport has no top margin and both start at the same height.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= Event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // Block numbers count from 0 and the shown ones from 1. A hidden block is not drawn but
        // still counts, so the numbers after it stay true.
        if (block.isVisible())
            painter.drawText(0, top, FGutter->width() - 4, height, Qt::AlignRight, GutterText(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}

void TSourceMemo::keyPressEvent(QKeyEvent* Event)
{
    QAbstractItemView* popup = FCompleter->popup();
    if (popup->isVisible()) {
        switch (Event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
            // The completer offers each key to the editor first and handles it only if it comes
            // back ignored. Accepting Enter here would put a line break in the text instead of
            // choosing the word.
            Event->ignore();   // the completer takes these
            return;
        default:
            break;
        }
    }
    if (Event->key() == Qt::Key_Space && Event->modifiers() == Qt::ControlModifier) {
        QTextCursor word = textCursor();
        word.select(QTextCursor::WordUnderCursor);
        // An empty prefix lists all the words; "sh" leaves "ShowMessage", since case is ignored.
        FCompleter->setCompletionPrefix(word.selectedText());
        QRect r = cursorRect();
        r.setWidth(popup->sizeHintForColumn(0) + 24);
        FCompleter->complete(r);
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TSourceMemo::InsertCompletion(const QString& Word)
{
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::WordUnderCursor);
    // The word at the cursor is replaced only if the completion begins with it, so "showm" becomes
    // "ShowMessage". Otherwise the selection is given up by taking the editor's cursor afresh, and
    // the unrelated word is kept.
    if (!Word.startsWith(cursor.selectedText(), Qt::CaseInsensitive)) cursor = textCursor();
    cursor.insertText(Word);
    // The edit was made on a copy of the cursor, so it is set back to leave the caret after the
    // inserted word.
    setTextCursor(cursor);
}

}  // namespace brs::script
