// Texts as 8-bit bytes in the system code page (Windows-1252), for digests, percent-escapes and
// scrambled forms whose bytes must match what earlier versions stored. Nothing is lost: a character
// that Windows-1252 lacks is written as its UTF-8 bytes and read back from them.
#pragma once

#include <QByteArray>
#include <QString>

namespace brs {

// The Windows-1252 bytes of a text; a character outside Windows-1252 becomes its UTF-8 bytes.
QByteArray AnsiBytesFromText(const QString& text);

// The text of Windows-1252 bytes. A run of bytes that is well-formed UTF-8 for a character outside
// Windows-1252 (as AnsiBytesFromText writes one) becomes that character.
QString TextFromAnsiBytes(const QByteArray& bytes);

}  // namespace brs
