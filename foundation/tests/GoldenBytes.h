// Expected component-stream bytes, spelled out by hand in the tests (never taken from our own writer), and
// a comparison that shows both sides as hexadecimal bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace brs::test {

class Bytes {
public:
    Bytes& Raw(QByteArrayView b) { FData.append(b); return *this; }
    Bytes& Byte(int b) { FData.append(static_cast<char>(b)); return *this; }
    Bytes& Str(const char* s) { Byte(static_cast<int>(qstrlen(s))); return Raw(s); }
    Bytes& LE(uint64_t v, int n) { for (int i = 0; i < n; ++i) Byte(static_cast<int>(v >> (8 * i)) & 0xFF); return *this; }
    Bytes& Header(const char* className, const char* name = "") { return Raw("TPF0").Str(className).Str(name); }
    Bytes& End() { return Byte(0).Byte(0); }  // end of properties, end of children
    operator QByteArray() const { return FData; }

private:
    QByteArray FData;
};

// A whole stream: the header of a component without a name, its properties, the two ends.
inline QByteArray Golden(const char* className, const std::function<void(Bytes&)>& props)
{
    Bytes b;
    b.Header(className);
    props(b);
    return b.End();
}

inline QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

}  // namespace brs::test

#define EXPECT_BYTES(actual, expected) EXPECT_EQ(::brs::test::Hex(actual), ::brs::test::Hex(expected))
