/*
 * Fills one script library with a padding function, constants and two classes, then hands it to
 * the scripter. Each callback reads its arguments from the call and leaves its answer in the
 * call's result; class methods cast the call's object unchecked, so it must really be of the
 * registered C++ type.
 */
#include "MacroScriptStandIn.h"

#include "scripting/engine/ScriptRuntime.h"
#include "metadata/ukvTif.h"

namespace brs::macros::test {

BRS_PUBLISHED(TStubXmp)

using namespace brs::script;

void InstallMacroStandIns(TatPascalScripter& Scripter)
{
    InstallRuntimeLibraries(Scripter, TRuntimeAccess::NoFiles);
    auto lib = std::make_shared<TatLibrary>(QStringLiteral("MacroStandIns"));
    // AddLeadingChars(Text, Fill, Length, Trailing): Text padded with Fill to Length characters.
    lib->DefineMethod(QStringLiteral("AddLeadingChars"), 4, true, [](TatCall& c) {
        QString s = c.Arg(0).ToString();
        const QString fill = c.Arg(1).ToString();
        // An empty fill would never lengthen the text, so it ends the loop at once. "7" with fill
        // "0" and length 3 grows to "07", then "007".
        while (!fill.isEmpty() && s.size() < c.Arg(2).ToInt64()) {
            if (c.Arg(3).ToBool())
                s.append(fill);
            else
                s.prepend(fill);
        }
        c.Result = s;
    });
    const char* const kinds[] = {"itBase", "itExif", "itIPTC", "itInterExif", "itGps", "itMakerNotes"};
    // The array position becomes the constant's value, which TagValueByName uses as a bit number,
    // so the order matters.
    for (int i = 0; i < 6; ++i) lib->AddConstant(QString::fromLatin1(kinds[i]), i);
    TatScriptClass& tif = lib->DefineClass(QStringLiteral("TTif"), nullptr, &TTif::StaticClass());
    tif.DefineMethod(QStringLiteral("HasExif"), 0, true,
                     [](TatCall& c) { c.Result = static_cast<TTif*>(c.Object())->HasExif(); });
    tif.DefineMethod(QStringLiteral("HasIPTC"), 0, true,
                     [](TatCall& c) { c.Result = static_cast<TTif*>(c.Object())->HasIPTC(); });
    tif.DefineMethod(QStringLiteral("TagValueByName"), 2, true, [](TatCall& c) {
        uint64_t bits = 0;
        // [itBase, itGps] sets bits 0 and 4, giving 17; the mask keeps the shift below 64.
        for (const Variant& v : c.Arg(1).ArrayItems()) bits |= uint64_t(1) << (v.ToInt64() & 63);
        c.Result = static_cast<TTif*>(c.Object())->TagValueByName(c.Arg(0).ToString(), TTifIFDTypes::FromBits(bits));
    });
    TatScriptClass& xmp = lib->DefineClass(QStringLiteral("TXmp"), nullptr, &TStubXmp::StaticClass());
    xmp.DefineMethod(QStringLiteral("HasXMP"), 0, true,
                     [](TatCall& c) { c.Result = static_cast<TStubXmp*>(c.Object())->FHasXMP; });
    Scripter.AddLibrary(lib);
}

}  // namespace brs::macros::test
