// A mock program for the binding tests and the fuzz target: a base class and a derived class with
// methods of every argument kind, a two-index property, a field, a by-reference method and a virtual
// constructor; a second library that extends the base class and defines a class whose parent lies in
// the first. Both are in the library catalogue ("MockBase", "MockExtra").
#pragma once

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"

#include <QHash>
#include <QPair>

namespace brs::script::test {

BRS_ENUM(TMockColour, mcRed, mcGreen, mcBlue, mcCyan, mcMagenta, mcYellow, mcBlack, mcWhite)
using TMockColours = TSet<TMockColour>;

class TMockBase : public TPersistent {
    BRS_CLASS(TMockBase, TPersistent)
public:
    TMockBase() { ++Alive; }
    ~TMockBase() override { --Alive; }
    static inline int Alive = 0;

    int Add(int a, int b) const { return a + b; }
    void Swap(int& a, int& b) const { std::swap(a, b); }
    int Cell(int x, int y) const { return FCells.value({x, y}); }
    void SetCell(int x, int y, int value) { FCells.insert({x, y}, value); }
    TMockColour Colour() const { return FColour; }
    void SetColour(TMockColour c) { FColour = c; }
    long long ColourBits(TMockColours s) const { return static_cast<long long>(s.Bits()); }
    QString NameOf(TMockBase* other) const { return other->FName; }
    QString NameOrNone(TNilable<TMockBase> other) const { return other ? other.Object->FName : QStringLiteral("none"); }
    virtual QString Kind() const { return QStringLiteral("base"); }
    // Records: a point read (counting how many wrappers live at each read) and a rectangle in and out.
    QPoint Pos() const
    {
        MostPointsAlive = std::max(MostPointsAlive, TPointWrapper::Alive);
        return FPos;
    }
    void SetPos(QPoint p) { FPos = p; }
    QRect Grown(const QRect& r, int by) const { return r.adjusted(-by, -by, by, by); }
    static inline int MostPointsAlive = 0;
    TMockBase* FPartner = nullptr;   // a program object's link to another
    QPoint FPos{3, 4};

    int FTag = 0;
    QString FName;
    TNotifyEvent FOnChange;
    TEvent<bool(TPersistent* Sender, int Value, bool& Handled)> FOnValidate;   // a function type
    TEvent<void(int Value)> FOnPlain;                                         // no adapter
    void Change() { if (FOnChange) FOnChange(this); }
    // What the program does with a validator's answers: "result/handled".
    QString Validate(int value)
    {
        bool handled = false;
        const bool ok = FOnValidate && FOnValidate(this, value, handled);
        return QStringLiteral("%1/%2").arg(ok).arg(handled);
    }

private:
    QHash<QPair<int, int>, int> FCells;
    TMockColour FColour = mcRed;
};

class TMockDerived : public TMockBase {
    BRS_CLASS(TMockDerived, TMockBase)
public:
    QString Kind() const override { return QStringLiteral("derived"); }
};

// Defined by the second library, below a class of the first.
class TMockExtraChild : public TMockDerived {
    BRS_CLASS(TMockExtraChild, TMockDerived)
};

class TMockOther : public TPersistent {
    BRS_CLASS(TMockOther, TPersistent)
};

// Makes sure the two mock libraries are in the catalogue (they register at start).
void RegisterMockLibraries();

}  // namespace brs::script::test
