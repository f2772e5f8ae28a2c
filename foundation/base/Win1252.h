// Windows-1252, the 8-bit code page of texts in files written by the original platform: an exact table
// of its 256 codes both ways. The five codes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control characters of the same number, as the platform's own conversion does.
#pragma once

#include <QByteArray>
#include <QString>

namespace brs {

QString Win1252ToString(QByteArrayView bytes);

// Characters without a code become '?'; `exact`, when given, tells whether every character had one.
QByteArray StringToWin1252(QStringView text, bool* exact = nullptr);

// The character of one code.
char16_t Win1252Char(uint8_t code);
// The code of one character, or -1 when the code page has none.
int Win1252Code(char16_t c);

}  // namespace brs
