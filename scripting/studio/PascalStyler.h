// TPascalStyler: the source editor's colouring of Pascal-syntax scripts. Keywords bold maroon, quoted text
// blue, numbers (decimal and "$" hexadecimal) navy, comments ("//" to the line end and "{" to "}" over any
// number of lines) navy italic.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace brs::script {

class TPascalStyler : public QSyntaxHighlighter {
public:
    explicit TPascalStyler(QTextDocument* Document);

    // The words shown as keywords, lower case.
    static const QStringList& Keywords();
    QTextCharFormat KeywordFormat;
    QTextCharFormat StringFormat;
    QTextCharFormat NumberFormat;
    QTextCharFormat CommentFormat;

protected:
    void highlightBlock(const QString& Text) override;
};

}  // namespace brs::script
