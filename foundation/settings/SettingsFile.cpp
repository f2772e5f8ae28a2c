/*
 * Reads INI bytes into a list of classified lines, looks values up in it and writes it back. Parse
 * walks the lines in order, handing the section of each on to the next, and keeps the folded
 * section and key beside the raw text. Find and Set locate a line by those folded fields, but the
 * value itself lives only in the raw text: Find decodes it at each call and Set rewrites it. Names
 * and data have different escapes, and both keep a line break from splitting the line.
 */
#include "SettingsFile.h"

#include <QList>

namespace brs {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Names and sections: '%' escapes of the UTF-8 bytes that would change how the line reads back.
QByteArray EscapeName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool edge = i == 0 || i == bytes.size() - 1;
        // An unescaped '=' would end the name early, and a blank at either edge would be trimmed
        // on reading. A leading ';' or '#' would turn the entry into a comment. So "a=b" is
        // written as "a%3Db".
        const bool special = c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']'
                             || (edge && IsBlank(static_cast<char>(c))) || (i == 0 && (c == ';' || c == '#'));
        if (special)
            out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += static_cast<char>(c);
    }
    return out;
}

QString UnescapeName(const QByteArray& text)
{
    // Trimming comes before decoding, so blanks that were escaped at the edges survive.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.trimmed()));
}

// Data texts: backslash escapes for the backslash and the control characters, so a value stays one line.
QByteArray EscapeData(const QString& data)
{
    const QByteArray bytes = data.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // A tab stays as it is; byte 0x01 becomes "\x01". The two digits are fixed because the
            // reader takes exactly two.
            if (c < 0x20 && c != '\t')
                out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
            else
                out += ch;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of EscapeData; an escape it does not know is kept as written.
QString UnescapeData(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A backslash at the very end has nothing to escape and stands for itself.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
        } else if (next == '\\') {
            out += '\\', ++i;
        } else if (next == 'n') {
            out += '\n', ++i;
        } else if (next == 'r') {
            out += '\r', ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            // "\x41" gives 4 * 16 + 1 = 65, the letter A. The bytes are gathered first and decoded
            // as UTF-8 only at the end.
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            // Only the backslash is taken here; the character after it goes through the loop as
            // ordinary text.
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

QByteArray StripCarriageReturn(const QByteArray& raw)
{
    // Raw keeps the carriage return, so untouched lines of a CRLF file are written back with it;
    // the readers strip it here.
    return raw.endsWith('\r') ? raw.left(raw.size() - 1) : raw;
}

QString Fold(const QString& s) { return s.toCaseFolded(); }

}  // namespace

TSettingsFile::TLine TSettingsFile::ParseLine(const QByteArray& raw, const QString& currentSection)
{
    TLine line;
    line.Raw = raw;
    line.Section = currentSection;
    const QByteArray text = StripCarriageReturn(raw).trimmed();
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
        return line;
    if (text.startsWith('[') && text.endsWith(']') && text.size() >= 2) {
        line.Kind = lkHeader;
        line.Key = Fold(UnescapeName(text.mid(1, text.size() - 2)));
        // A header belongs to the section it opens, which is how Parse learns the section of the
        // lines that follow.
        line.Section = line.Key;
        return line;
    }
    // The first '=' ends the name, since EscapeName leaves none inside it. A line without one
    // stays lkOther: it is kept but never found.
    const qsizetype eq = text.indexOf('=');
    if (eq >= 0) {  // an empty name is the key's unnamed value
        line.Kind = lkEntry;
        line.Key = Fold(UnescapeName(text.left(eq)));
    }
    return line;
}

void TSettingsFile::Parse(const QByteArray& bytes)
{
    FLines.clear();
    QList<QByteArray> raws = bytes.split('\n');
    // Splitting "a\n" gives "a" and an empty piece, which is no line of its own. Empty input gives
    // one empty piece and so an empty document.
    if (!raws.isEmpty() && raws.last().isEmpty())
        raws.removeLast();  // the end of the last line
    QString section;
    for (const QByteArray& raw : raws) {
        FLines.push_back(ParseLine(raw, section));
        section = FLines.back().Section;
    }
}

QByteArray TSettingsFile::Serialize() const
{
    QByteArray out;
    for (const TLine& line : FLines)
        out += line.Raw + '\n';
    return out;
}

int TSettingsFile::FindEntry(const QString& section, const QString& name) const
{
    const QString s = Fold(section), n = Fold(name);
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].Kind == lkEntry && FLines[i].Section == s && FLines[i].Key == n)
            return static_cast<int>(i);
    return -1;
}

std::optional<TSettingsFile::TValue> TSettingsFile::Find(const QString& section, const QString& name) const
{
    const int i = FindEntry(section, name);
    if (i < 0)
        return std::nullopt;
    const QByteArray text = StripCarriageReturn(FLines[i].Raw);
    QByteArray value = text.mid(text.indexOf('=') + 1);
    while (!value.isEmpty() && IsBlank(value.front()))
        value.remove(0, 1);
    // Only the first colon separates the tag: "sz:a:b" has type "sz" and data "a:b". A
    // hand-written value without a colon gets an empty type.
    const qsizetype colon = value.indexOf(':');
    if (colon < 0)
        return TValue{QString(), UnescapeData(value)};
    return TValue{QString::fromUtf8(value.left(colon).trimmed()).toLower(), UnescapeData(value.mid(colon + 1))};
}

// Where a new entry of the section goes: after the section's last non-blank line, creating the section
// (after a blank line) at the end when it does not exist.
int TSettingsFile::InsertPosition(const QString& section)
{
    const QString s = Fold(section);
    int last = -1;
    // The section without a name needs no header and always exists; with no lines of its own it
    // gives position 0, before the first header.
    bool found = s.isEmpty();
    for (size_t i = 0; i < FLines.size(); ++i) {
        const TLine& line = FLines[i];
        if (line.Section != s)
            continue;
        found = true;
        // For "[a]", "x=sz:1", a blank line and "[b]", last ends at 1 for section a, so the new
        // entry goes to 2, ahead of the blank line.
        if (line.Kind != lkOther || !StripCarriageReturn(line.Raw).trimmed().isEmpty())
            last = static_cast<int>(i);
    }
    if (found)
        return last + 1;
    if (!FLines.empty() && !StripCarriageReturn(FLines.back().Raw).trimmed().isEmpty())
        FLines.push_back(ParseLine(QByteArray(), FLines.back().Section));
    FLines.push_back(ParseLine('[' + EscapeName(section) + ']', QString()));
    return static_cast<int>(FLines.size());
}

void TSettingsFile::Set(const QString& section, const QString& name, const TValue& value)
{
    const QByteArray data = value.Type.toUtf8() + ':' + EscapeData(value.Data);
    const int existing = FindEntry(section, name);
    if (existing >= 0) {  // the name keeps the spelling it has in the file
        QByteArray& raw = FLines[existing].Raw;
        // Only the text after '=' changes, so the line's stored Key and Section stay valid.
        raw = raw.left(raw.indexOf('=') + 1) + data;
        return;
    }
    // InsertPosition may append lines to FLines, so it has to finish before begin() is taken
    // below.
    const int at = InsertPosition(section);
    FLines.insert(FLines.begin() + at, ParseLine(EscapeName(name) + '=' + data, Fold(section)));
}

bool TSettingsFile::Remove(const QString& section, const QString& name)
{
    bool removed = false;
    // Erasing shifts the later lines, so each round searches afresh. Stopping at the first match
    // would bring a hidden duplicate to light.
    for (int i = FindEntry(section, name); i >= 0; i = FindEntry(section, name)) {
        FLines.erase(FLines.begin() + i);
        removed = true;
    }
    return removed;
}

}  // namespace brs
