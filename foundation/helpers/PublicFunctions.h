// A reversible scrambling of short texts (kept for stored values that use it; it hides a text from a
// casual look and is no protection of a secret), 4-byte integer texts and a character shift.
// A "text of bytes" holds one byte per character (codes 0..255).
#pragma once

#include <QString>
#include <cstdint>

namespace brs {

// A 4-character text of bytes holding the integer, little-endian.
QString IntToBytes(int32_t value);
// The first four bytes of a text of bytes, little-endian; missing bytes count as 0.
int32_t BytesToInt(const QString& bytes);

// The scrambled form of a text (as a text of bytes): a row marker, the length of the text's system
// code-page bytes (4 bytes, little-endian), then the bytes padded to 19 or a multiple of 20 with a 0 and
// random bytes, each plus a key byte modulo 256. Two calls in a row never start with the same row.
QString EncodeString(const QString& text);
// The text a scrambled form was made from. False for a text that is no complete scrambled form (too
// short, an unknown marker, a length that does not match the data, a character above 255).
bool TryDecodeString(const QString& scrambled, QString& text);
// As TryDecodeString; raises EConvertError for a text that is no scrambled form.
QString DecodeString(const QString& scrambled);

// Every character code up to 255 plus amount, modulo 256; characters above 255 are kept, so a shift
// by -amount restores the text.
QString ShiftString(const QString& text, int amount);

}  // namespace brs
