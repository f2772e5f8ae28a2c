// Small tags and documents built by the tests themselves.
#pragma once

#include "metadata/ukvTif.h"

#include <QtEndian>
#include <initializer_list>

namespace brs::test {

// A free-standing tag with the given bytes.
inline TOwnedPtr<TTifTag> MakeTag(int number, TTifTagDataFormat format, int components, const QByteArray& data)
{
    TOwnedPtr<TTifTag> tag(NewObject<TTifTag>(nullptr));
    tag->TagNumber = number;
    tag->DataFormat = format;
    tag->Components = components;
    tag->Data = data;
    return tag;
}

// Little-endian bytes of 16- or 32-bit values.
template <class T, class V>
QByteArray LittleEndian(std::initializer_list<V> values)
{
    QByteArray b;
    for (V v : values) {
        char p[sizeof(T)];
        qToLittleEndian<T>(T(v), p);
        b.append(p, sizeof(T));
    }
    return b;
}
inline QByteArray Shorts(std::initializer_list<int> values) { return LittleEndian<uint16_t>(values); }
inline QByteArray Longs(std::initializer_list<int64_t> values) { return LittleEndian<uint32_t>(values); }

// Adds a tag to a directory.
inline TTifTag* AddTag(TTifIFD* ifd, int number, TTifTagDataFormat format, int components, const QByteArray& data)
{
    TTifTag* tag = ifd->Tags()->Add();
    tag->TagNumber = number;
    tag->DataFormat = format;
    tag->Components = components;
    tag->Data = data;
    return tag;
}

// An ASCII tag holding a text and its zero byte.
inline TTifTag* AddText(TTifIFD* ifd, int number, const char* text)
{
    const QByteArray bytes = QByteArray(text) + '\0';
    return AddTag(ifd, number, tdfAsciiString, int(bytes.size()), bytes);
}

}  // namespace brs::test
