/*
 * Registers the record classes and the two record-making routines on a script library. The
 * properties work on the value held inside a wrapper, which is a copy of the program's record: a
 * script that changes a field changes its wrapper, and the program sees that only when the wrapper
 * is passed back as an argument.
 */
#include "ScriptRecords.h"

namespace brs::script {

BRS_PUBLISHED(TPointWrapper)
BRS_PUBLISHED(TRectWrapper)
BRS_PUBLISHED(TRgbWrapper)
BRS_PUBLISHED(TBitmapInfoWrapper)

namespace {

QPoint MakePoint(int x, int y) { return {x, y}; }
// QRect takes a width and a height, not the far corner. Rect(10, 20, 110, 70) becomes 100 wide and
// 50 high; QRect::right() is then 109, while TRectWrapper computes Right as 10 + 100 = 110, the
// number the script gave.
QRect MakeRect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

void DefineRecordClasses(TatLibrary& lib)
{
    TatScriptClass& point = lib.DefineClass(QStringLiteral("TPoint"), nullptr, &TPointWrapper::StaticClass());
    // Written out by hand because QPoint offers its coordinates through accessors, whereas the
    // TRectWrapper fields are plain members that BindField can take.
    point.DefineProp(QStringLiteral("X"), 0,
                     [](TatCall& c) { c.Result = binding::Self<TPointWrapper>(c).Value.x(); },
                     [](TatCall& c) { binding::Self<TPointWrapper>(c).Value.setX(binding::Conv<int>::From(c.Value(), 0)); });
    point.DefineProp(QStringLiteral("Y"), 0,
                     [](TatCall& c) { c.Result = binding::Self<TPointWrapper>(c).Value.y(); },
                     [](TatCall& c) { binding::Self<TPointWrapper>(c).Value.setY(binding::Conv<int>::From(c.Value(), 0)); });
    TatScriptClass& rect = lib.DefineClass(QStringLiteral("TRect"), nullptr, &TRectWrapper::StaticClass());
    BindField(rect, QStringLiteral("Left"), &TRectWrapper::Left);
    BindField(rect, QStringLiteral("Top"), &TRectWrapper::Top);
    BindField(rect, QStringLiteral("Right"), &TRectWrapper::Right);
    BindField(rect, QStringLiteral("Bottom"), &TRectWrapper::Bottom);
    BindRoutine(lib, QStringLiteral("Point"), &MakePoint);
    BindRoutine(lib, QStringLiteral("Rect"), &MakeRect);
}

void DefineImageRecordClasses(TatLibrary& lib)
{
    TatScriptClass& rgb = lib.DefineClass(QStringLiteral("TRgbWrapper"), nullptr, &TRgbWrapper::StaticClass());
    const std::pair<const char*, uint8_t TRgb::*> bytes[] = {
        {"Blue", &TRgb::Blue}, {"Green", &TRgb::Green}, {"Red", &TRgb::Red}, {"Filler", &TRgb::Filler}};
    for (const auto& byte : bytes) {
        // The accessors outlive this loop and the local array, so they capture this copy of the
        // member pointer and not the loop's reference.
        uint8_t TRgb::*const field = byte.second;
        TatProperty& p = rgb.DefineProp(
            QString::fromLatin1(byte.first), 0,
            [field](TatCall& c) { c.Result = Variant(int(binding::Self<TRgbWrapper>(c).Value.*field)); },
            [field](TatCall& c) { binding::Self<TRgbWrapper>(c).Value.*field = binding::Conv<uint8_t>::From(c.Value(), 0); });
        p.Kind = QStringLiteral("integer");
    }
    lib.DefineClass(QStringLiteral("TBitmapInfoWrapper"), nullptr, &TBitmapInfoWrapper::StaticClass());
}

}  // namespace brs::script
