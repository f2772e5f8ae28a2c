/*
 * Colours a script one text block at a time, as the Qt highlighter calls for each changed block. A
 * single left-to-right scan tries comments, quoted text, numbers and names in turn, and each match
 * is coloured and skipped whole, so text inside one token is never tested as another. Only an open
 * brace comment passes from one block to the next, through the block state. The formats are filled
 * once in the constructor, and the scan reads them along with the shared word list.
 */
#include "PascalStyler.h"

#include <QColor>
#include <QSet>

namespace brs::script {

namespace {

// The block state: inside a "{ }" comment that goes on past the line.
constexpr int InBlockComment = 1;

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// Digits count only after the first character, so "x1" is one name while "1x" gives a number and
// then a name.
bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
bool IsHexDigit(QChar c)
{
    return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
}

}  // namespace

// Entries must be lower case, because the scan lowers a word before looking it up. The list is
// built on the first call and shared afterwards.
const QStringList& TPascalStyler::Keywords()
{
    static const QStringList words{
        QStringLiteral("begin"),     QStringLiteral("break"),       QStringLiteral("case"),      QStringLiteral("class"),
        QStringLiteral("const"),     QStringLiteral("constructor"), QStringLiteral("continue"),  QStringLiteral("default"),
        QStringLiteral("destructor"), QStringLiteral("do"),         QStringLiteral("downto"),    QStringLiteral("else"),
        QStringLiteral("end"),       QStringLiteral("except"),      QStringLiteral("finalise"),  QStringLiteral("finally"),
        QStringLiteral("for"),       QStringLiteral("function"),    QStringLiteral("if"),        QStringLiteral("implementation"),
        QStringLiteral("inherited"), QStringLiteral("initialise"),  QStringLiteral("interface"), QStringLiteral("nil"),
        QStringLiteral("not"),       QStringLiteral("of"),          QStringLiteral("override"),  QStringLiteral("private"),
        QStringLiteral("procedure"), QStringLiteral("program"),     QStringLiteral("property"),  QStringLiteral("protected"),
        QStringLiteral("public"),    QStringLiteral("published"),   QStringLiteral("raise"),     QStringLiteral("repeat"),
        QStringLiteral("stored"),    QStringLiteral("then"),        QStringLiteral("to"),        QStringLiteral("try"),
        QStringLiteral("type"),      QStringLiteral("unit"),        QStringLiteral("until"),     QStringLiteral("uses"),
        QStringLiteral("var"),       QStringLiteral("virtual"),     QStringLiteral("while"),     QStringLiteral("with"),
    };
    return words;
}

TPascalStyler::TPascalStyler(QTextDocument* Document) : QSyntaxHighlighter(Document)
{
    const QColor maroon(0x80, 0, 0);
    const QColor navy(0, 0, 0x80);
    KeywordFormat.setForeground(maroon);
    KeywordFormat.setFontWeight(QFont::Bold);
    StringFormat.setForeground(QColor(0, 0, 0xFF));
    NumberFormat.setForeground(navy);
    CommentFormat.setForeground(navy);
    CommentFormat.setFontItalic(true);
}

void TPascalStyler::highlightBlock(const QString& Text)
{
    // The set is made once from the word list for quick lookup, so later changes to the list would
    // not reach it.
    static const QSet<QString> keywords(Keywords().begin(), Keywords().end());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    // The state is cleared first, so only the branches that leave a comment open have to set it.
    // When the stored state differs from before, Qt highlights the following block too, which
    // carries an opened or closed brace down the text.
    setCurrentBlockState(0);
    if (previousBlockState() == InBlockComment) {
        const qsizetype close = Text.indexOf(QLatin1Char('}'));
        if (close < 0) {
            setFormat(0, int(n), CommentFormat);
            setCurrentBlockState(InBlockComment);
            return;
        }
        // The closing brace belongs to the comment: in "ab} x" it is at 2, three characters are
        // coloured and the scan goes on at 3.
        setFormat(0, int(close + 1), CommentFormat);
        i = close + 1;
    }
    while (i < n) {
        const QChar c = Text[i];
        // Slashes inside quoted text or braces don't get here, since those branches step over
        // their whole token. The state stays 0, so the next line starts as code.
        if (c == QLatin1Char('/') && i + 1 < n && Text[i + 1] == QLatin1Char('/')) {
            setFormat(int(i), int(n - i), CommentFormat);
            return;
        }
        if (c == QLatin1Char('{')) {
            // Braces do not nest: the first "}" ends the comment however many "{" came before it.
            const qsizetype close = Text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) {
                setFormat(int(i), int(n - i), CommentFormat);
                setCurrentBlockState(InBlockComment);
                return;
            }
            setFormat(int(i), int(close + 1 - i), CommentFormat);
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            // A quoted text runs to the next quote ('' inside stays in it), or to the line end.
            qsizetype j = i + 1;
            while (j < n) {
                if (Text[j] == QLatin1Char('\'')) {
                    // A doubled quote is passed as a pair, so 'it''s' is coloured as one run of
                    // seven characters. An unclosed quote ends with the line and leaves no state
                    // behind.
                    if (j + 1 < n && Text[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            setFormat(int(i), int(j - i), StringFormat);
            i = j;
            continue;
        }
        // At least one hex digit must follow; a lone "$" falls through to the plain step at the
        // end of the loop.
        if (c == QLatin1Char('$') && i + 1 < n && IsHexDigit(Text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && IsHexDigit(Text[j])) ++j;
            setFormat(int(i), int(j - i), NumberFormat);
            i = j;
            continue;
        }
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (Text[j].isDigit() || Text[j] == QLatin1Char('.') || Text[j].toLower() == QLatin1Char('e'))) {
                // A point is taken only before a digit. "3.14" is one run, while "1..5" stops
                // after the 1, passes both points uncoloured and then colours the 5.
                if (Text[j] == QLatin1Char('.') && (j + 1 >= n || !Text[j + 1].isDigit())) break;   // "1..5"
                ++j;
            }
            setFormat(int(i), int(j - i), NumberFormat);
            i = j;
            continue;
        }
        if (IsNameStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsNamePart(Text[j])) ++j;
            // The whole name is read before the lookup, so the "end" in "Append" is not coloured,
            // and "BEGIN" matches through its lower case form.
            if (keywords.contains(Text.mid(i, j - i).toLower())) setFormat(int(i), int(j - i), KeywordFormat);
            i = j;
            continue;
        }
        ++i;
    }
}

}  // namespace brs::script
