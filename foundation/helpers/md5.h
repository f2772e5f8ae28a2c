// The MD5 message digest of RFC 1321, fed in pieces through a context. User passwords of the catalogue
// are kept as the hexadecimal digest of the password's system code-page bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace brs {

using TMD5Digest = std::array<uint8_t, 16>;

struct TMD5Context {
    uint32_t State[4];
    uint32_t Count[2];   // the number of bits fed in, low word first
    uint8_t Buffer[64];  // the bytes of the block not yet complete
};

void MD5Start(TMD5Context& context);
void MD5Add(TMD5Context& context, const void* data, size_t length);
// Pads, appends the bit count and gives the digest; the context is wiped.
TMD5Digest MD5Finish(TMD5Context& context);

TMD5Digest MD5OfBytes(const QByteArray& bytes);
// The digest of the text's system code-page bytes.
TMD5Digest MD5OfString(const QString& text);
// 32 lower-case hexadecimal digits, first byte first.
QString MD5ToHex(const TMD5Digest& digest);
QString MD5Hex(const QString& text);

}  // namespace brs
