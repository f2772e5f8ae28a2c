// Records for scripts: points and rectangles (QPoint and QRect in the program, TPoint and TRect with
// Delphi's fields in scripts: a rectangle's Right and Bottom lie just outside it) and the wrapper class
// that a library's own records derive from. A record argument takes a wrapper of its type; a record
// result is a new wrapper, held by reference count (see TatRecordWrapper).
#pragma once

#include "scripting/ScriptBinding.h"
#include "scripting/engine/ScriptValue.h"

#include "imaging/core/EnDiGrph.h"

#include <QPoint>
#include <QRect>

namespace brs::script {

class TPointWrapper : public TatRecordWrapper {
    BRS_CLASS(TPointWrapper, TatRecordWrapper)
public:
    TPointWrapper() { ++Alive; }
    explicit TPointWrapper(QPoint p) : Value(p) { ++Alive; }
    ~TPointWrapper() override { --Alive; }
    static inline int Alive = 0;   // wrappers in existence (a test's look at what reads leave behind)
    QPoint Value;
};

class TRectWrapper : public TatRecordWrapper {
    BRS_CLASS(TRectWrapper, TatRecordWrapper)
public:
    TRectWrapper() = default;
    explicit TRectWrapper(const QRect& r) : Left(r.left()), Top(r.top()), Right(r.left() + r.width()), Bottom(r.top() + r.height()) {}
    QRect ToRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The image library's colour record: Blue, Green, Red and Filler, the bytes 0 to 3 of its 32-bit value.
class TRgbWrapper : public TatRecordWrapper {
    BRS_CLASS(TRgbWrapper, TatRecordWrapper)
public:
    TRgbWrapper() = default;
    explicit TRgbWrapper(TRgb value) : Value(value) {}
    TRgb Value;
};

// The bitmap-info record: scripts see no fields, and it carries none back.
class TBitmapInfoWrapper : public TatRecordWrapper {
    BRS_CLASS(TBitmapInfoWrapper, TatRecordWrapper)
};

namespace binding {

// A record argument: a live wrapper of its class (nil is refused like a missing object).
template <class W>
W& RecordArg(const Variant& v, int index)
{
    return *static_cast<W*>(ToObjectArg(v, index, W::StaticClass(), false));
}

template <>
struct Conv<QPoint> {
    static QPoint From(const Variant& v, int index) { return RecordArg<TPointWrapper>(v, index).Value; }
    static Variant To(QPoint p) { return Variant(static_cast<TPersistent*>(new TPointWrapper(p))); }
};

template <>
struct Conv<QRect> {
    static QRect From(const Variant& v, int index) { return RecordArg<TRectWrapper>(v, index).ToRect(); }
    static Variant To(const QRect& r) { return Variant(static_cast<TPersistent*>(new TRectWrapper(r))); }
};

// A colour argument is a colour record; a colour result a new one on every read.
template <>
struct Conv<TRgb> {
    static TRgb From(const Variant& v, int index) { return RecordArg<TRgbWrapper>(v, index).Value; }
    static Variant To(TRgb c) { return Variant(static_cast<TPersistent*>(new TRgbWrapper(c))); }
};

}  // namespace binding

// The classes TRgbWrapper (with its four byte fields) and TBitmapInfoWrapper (without fields) on a library.
void DefineImageRecordClasses(TatLibrary& lib);

// The classes TPoint and TRect with their fields, and the routines Point(X, Y) and Rect(Left, Top,
// Right, Bottom), on a library.
void DefineRecordClasses(TatLibrary& lib);

}  // namespace brs::script
