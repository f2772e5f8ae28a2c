/*
 * Builds two script libraries over the mock classes and enters them in the library catalogue
 * through objects at namespace scope. InitMockBase defines the base class with its bound members,
 * the derived class and the unrelated one. InitMockExtra then opens the base class again by name,
 * adds to it and hangs a further class below the derived one. It gives neither parent nor C++
 * class for the names it reopens, so it relies on the entries made by InitMockBase. Both libraries
 * define a routine Which and a method Kind, so a test can tell whose definition answers a script.
 */
#include "MockLibrary.h"

namespace brs::script::test {

BRS_PUBLISHED(TMockBase)
BRS_PUBLISHED(TMockDerived)
BRS_PUBLISHED(TMockExtraChild)
BRS_PUBLISHED(TMockOther)

namespace {

QString WhichBase() { return QStringLiteral("base"); }
QString WhichExtra() { return QStringLiteral("extra"); }

void InitMockBase(TatLibrary& lib)
{
    // TObject gets no C++ class here; the entry serves as the script parent of TMockBase and
    // TMockOther.
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& base = lib.DefineClass(QStringLiteral("TMockBase"), &object, &TMockBase::StaticClass());
    BindConstructor(base);
    BindLifecycle(base);
    BindMethod(base, QStringLiteral("Add"), &TMockBase::Add);
    // The list holds the positions, counted from zero, of the arguments passed by reference: both
    // a and b, so a script sees its own two variables exchanged.
    BindMethod(base, QStringLiteral("Swap"), &TMockBase::Swap, {0, 1});
    BindMethod(base, QStringLiteral("ColourBits"), &TMockBase::ColourBits);
    BindMethod(base, QStringLiteral("SetColour"), &TMockBase::SetColour);
    BindMethod(base, QStringLiteral("NameOf"), &TMockBase::NameOf);
    BindMethod(base, QStringLiteral("NameOrNone"), &TMockBase::NameOrNone);
    BindMethod(base, QStringLiteral("Kind"), &TMockBase::Kind);
    BindProperty(base, QStringLiteral("Cells"), &TMockBase::Cell, &TMockBase::SetCell);
    BindProperty(base, QStringLiteral("Colour"), &TMockBase::Colour, &TMockBase::SetColour);
    BindField(base, QStringLiteral("Tag"), &TMockBase::FTag);
    BindField(base, QStringLiteral("Name"), &TMockBase::FName);
    BindMethod(base, QStringLiteral("Change"), &TMockBase::Change);
    BindProperty(base, QStringLiteral("Pos"), &TMockBase::Pos, &TMockBase::SetPos);
    BindMethod(base, QStringLiteral("Grown"), &TMockBase::Grown);
    BindField(base, QStringLiteral("Partner"), &TMockBase::FPartner);
    DefineRecordClasses(lib);
    BindMethod(base, QStringLiteral("Validate"), &TMockBase::Validate);
    BindEvent(base, QStringLiteral("OnChange"), &TMockBase::FOnChange, QStringLiteral("TNotifyEvent"));
    BindEvent(base, QStringLiteral("OnValidate"), &TMockBase::FOnValidate, QStringLiteral("TMockValidateEvent"));
    BindEvent(base, QStringLiteral("OnPlain"), &TMockBase::FOnPlain, QStringLiteral("TMockPlainEvent"));
    lib.DefineClass(QStringLiteral("TMockDerived"), &base, &TMockDerived::StaticClass());
    TatScriptClass& other = lib.DefineClass(QStringLiteral("TMockOther"), &object, &TMockOther::StaticClass());
    BindConstructor(other);
    BindRoutine(lib, QStringLiteral("Which"), &WhichBase);
    lib.AddConstant(QStringLiteral("mcBlack"), Variant(int(mcBlack)));
}

// Extends TMockBase (defined again: the same entry) and adds a class whose parent is in MockBase.
void InitMockExtra(TatLibrary& lib)
{
    TatScriptClass& base = lib.DefineClass(QStringLiteral("TMockBase"));
    // The lambda casts the call's object to TMockBase unchecked, so it relies on being reached
    // with an object of that class or of one below it.
    base.DefineMethod(QStringLiteral("Shout"), 0, true, [](TatCall& c) {
        c.Result = static_cast<TMockBase*>(c.Object())->FName.toUpper();
    });
    // Answers the same text whatever the object is, unlike the virtual C++ Kind, which answers per
    // class.
    base.DefineMethod(QStringLiteral("Kind"), 0, true, [](TatCall& c) { c.Result = QStringLiteral("replaced"); });
    lib.DefineClass(QStringLiteral("TMockExtraChild"), &lib.DefineClass(QStringLiteral("TMockDerived")),
                    &TMockExtraChild::StaticClass());
    BindRoutine(lib, QStringLiteral("Which"), &WhichExtra);
}

TatRegisteredLibrary MockBaseLibrary("MockBase", InitMockBase);
// The lambda runs at once while the constant is initialised, between the two library objects,
// since initialisation within a source file follows the order of definition. The bool exists just
// to give that call a place at namespace scope.
const bool MockAdapters = [] {
    DefineEventAdapter<void(TPersistent*)>(QStringLiteral("TNotifyEvent"));
    DefineEventAdapter<bool(TPersistent*, int, bool&)>(QStringLiteral("TMockValidateEvent"));
    return true;
}();
TatRegisteredLibrary MockExtraLibrary("MockExtra", InitMockExtra);

}  // namespace

// The body is empty because the objects above do the work during static initialisation. A call
// from elsewhere makes the linker take this object file out of a static library, and the
// registrations come with it.
void RegisterMockLibraries() {}

}  // namespace brs::script::test
