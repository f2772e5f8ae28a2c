// Component-stream bytes assembled by hand for the golden tests of stored models: tag bytes, short strings
// and little-endian numbers.
#pragma once

#include "foundation/objects/ComponentStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brs::test {

// Assembles a component stream in the single buffer B. The methods append at its end and return
// the same object, so a chain of calls reads in the order of the bytes. Texts go in as a one-byte
// length and Latin-1 characters, which limits them to 255 characters; the Prop helpers put a
// property name in that form before a tagged value.
struct TBytes {
    QByteArray B;
    TBytes& Raw(const char* s, int n) { B.append(s, n); return *this; }
    TBytes& Byte(int v) { B.append(char(v)); return *this; }
    TBytes& Short(const QString& s) { Byte(int(s.size())); B.append(s.toLatin1()); return *this; }
    TBytes& Name(const QString& s) { return Short(s); }
    TBytes& Text(const QString& s) { Byte(vaString); return Short(s); }
    TBytes& Ident(const QString& s) { Byte(vaIdent); return Short(s); }
    TBytes& Int8(int v) { Byte(vaInt8); return Byte(v); }
    TBytes& PropText(const QString& p, const QString& v) { return Name(p).Text(v); }
    TBytes& PropIdent(const QString& p, const QString& v) { return Name(p).Ident(v); }
    TBytes& PropNull(const QString& p) { return Name(p).Byte(vaNull); }
    TBytes& PropTrue(const QString& p) { return Name(p).Byte(vaTrue); }
    TBytes& EmptyCollection(const QString& p) { return Name(p).Byte(vaCollection).Byte(vaNull); }
    TBytes& Lines(const QString& p, const QStringList& lines)
    {
        Name(p).Byte(vaList);
        for (const QString& l : lines) Text(l);
        // The closing vaNull ends the list. Lines("A", {"x"}) gives 01 41, vaList, vaString, 01
        // 78, vaNull.
        return Byte(vaNull);
    }
};

}  // namespace brs::test
