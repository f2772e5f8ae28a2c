// The INI document behind the settings store: sections of named values, each value stored with its type
// tag ("sz:text", "dword:1", "binary:<hex>"). The document keeps the file line by line, so a rewrite keeps
// every line it did not change (comments, hand edits, damaged lines) byte for byte.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace brs {

class TSettingsFile {
public:
    // A stored value: its type tag in lower case ("sz", "expand_sz", "dword", "binary", or whatever a hand
    // edit left there) and its data text, unescaped.
    struct TValue {
        QString Type;
        QString Data;
        bool operator==(const TValue&) const = default;
    };

    // Replaces the document by the lines of an INI file's bytes (any bytes; nothing is rejected).
    void Parse(const QByteArray& bytes);
    // The file's bytes: unchanged lines as read, changed and new lines in the store's own form.
    QByteArray Serialize() const;

    // Sections and names compare case-insensitively, as registry keys and value names do. An empty section
    // is the lines before the first section header. When a name occurs twice, the first one counts.
    std::optional<TValue> Find(const QString& section, const QString& name) const;
    void Set(const QString& section, const QString& name, const TValue& value);
    bool Remove(const QString& section, const QString& name);  // removes every occurrence

private:
    enum TLineKind { lkOther, lkHeader, lkEntry };
    struct TLine {
        QByteArray Raw;     // the line as written, without its line end
        TLineKind Kind = lkOther;
        QString Key;        // header: the folded section; entry: the folded name
        QString Section;    // folded section the line belongs to
    };

    static TLine ParseLine(const QByteArray& raw, const QString& currentSection);
    int FindEntry(const QString& section, const QString& name) const;
    int InsertPosition(const QString& section);

    std::vector<TLine> FLines;
};

}  // namespace brs
