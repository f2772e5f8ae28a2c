// The fifteen script libraries of the image file formats ("EnJpgGr" ... "EnTifGr"): each format class with
// the graphic members it overrides and its save options, the formats' exception classes (native error
// classes, so `on E: EPNGError do` catches a damaged PNG), and the unit-level settings and constants.
#include "ap_Imaging.h"

#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"

#include "effects/EnRawGr.h"
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/bmp/EnDcxGr.h"
#include "imaging/formats/bmp/EnPcxGr.h"
#include "imaging/formats/bmp/EnTgaGr.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/metafile/EnEpsGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"
#include "imaging/formats/ppm/EnSTNGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/formats/tiff/EnTifGr.h"

namespace brs::script {
namespace imaging {
namespace {

// ---- Option properties --------------------------------------------------------------------------------

template <class G, class S>
TatProperty& Option(TatScriptClass& cls, const char* name, G get, S set, const char* kind = nullptr)
{
    // BindProperty has already given the property a kind; it is replaced only when the caller
    // names one. The returned entry is the live one, so a caller can go on adjusting it.
    TatProperty& p = BindProperty(cls, QString::fromLatin1(name), get, set);
    if (kind) p.Kind = QString::fromLatin1(kind);
    return p;
}

// Runs through the Options pointer of the class's row, after DefineGraphicMembers, so these
// properties join a class entry that already has its overridden graphic members.
void JpegOptions(TatScriptClass& c)
{
    Option(c, "SaveQuality", &TJpegGraphic::SaveQuality, &TJpegGraphic::SetSaveQuality, "enumeration");
    Option(c, "SaveProgressive", &TJpegGraphic::SaveProgressive, &TJpegGraphic::SetSaveProgressive);
    Option(c, "OptimizedHuffmanCodes", &TJpegGraphic::OptimizedHuffmanCodes, &TJpegGraphic::SetOptimizedHuffmanCodes);
}

void MetaFileOptions(TatScriptClass& c)
{
    BindColorProperty(c, "BackgroundColor", &TMetaFileGraphic::BackgroundColor, &TMetaFileGraphic::SetBackgroundColor);
}

void IconOptions(TatScriptClass& c)
{
    BindColorProperty(c, "BackgroundColor", &TIconGraphic::BackgroundColor, &TIconGraphic::SetBackgroundColor);
}

void PngOptions(TatScriptClass& c)
{
    Option(c, "ImageGamma", &TPngGraphic::ImageGamma, &TPngGraphic::SetImageGamma);
    BindColorProperty(c, "BackgroundColor", &TPngGraphic::BackgroundColor, &TPngGraphic::SetBackgroundColor);
    Option(c, "OverwriteFileBackground", &TPngGraphic::OverwriteFileBackground, &TPngGraphic::SetOverwriteFileBackground);
    Option(c, "CompressionLevel", &TPngGraphic::CompressionLevel, &TPngGraphic::SetCompressionLevel);
    Option(c, "SaveProgressive", &TPngGraphic::SaveProgressive, &TPngGraphic::SetSaveProgressive);
    Option(c, "SaveTransparent", &TPngGraphic::SaveTransparent, &TPngGraphic::SetSaveTransparent);
    Option(c, "SaveWithBackground", &TPngGraphic::SaveWithBackground, &TPngGraphic::SetSaveWithBackground);
    BindColorProperty(c, "TransparentColor", &TPngGraphic::TransparentColor, &TPngGraphic::SetTransparentColor);
}

void PpmOptions(TatScriptClass& c) { Option(c, "Mode", &TPpmGraphic::Mode, &TPpmGraphic::SetMode); }

// Each graphic class has its own QuickRead accessors, so the class is a template parameter. An
// instantiation such as QuickReadOption<TEnPsdGraphic> has the plain signature that
// TFormatRow::Options needs and can stand in the table directly.
template <class G>
void QuickReadOption(TatScriptClass& c)
{
    Option(c, "QuickRead", &G::QuickRead, &G::SetQuickRead);
}

void RawOptions(TatScriptClass& c)
{
    // A format row holds a single Options function, so the raw format calls the shared one from
    // its own instead of listing both.
    QuickReadOption<TRawGraphic>(c);
    Option(c, "FastLoad", &TRawGraphic::FastLoad, &TRawGraphic::SetFastLoad);
    Option(c, "ForcedHalfSize", &TRawGraphic::ForcedHalfSize, &TRawGraphic::SetForcedHalfSize);
}

// Custom tags 1 to 19 (index 0 carries the annotations, which AnnotationTag reads and writes).
TCustomTiffTag* CustomTagsV(const TTiffGraphic& g, int n)
{
    // The graphic answers null for an index without a tag. Turning that into an exception gives
    // the script an error naming the index, where it would otherwise go on with a null object.
    TCustomTiffTag* tag = g.CustomTags(n);
    if (!tag) throw Exception(QStringLiteral("Custom tag %1 does not exist").arg(n));
    return tag;
}

void TiffOptions(TatScriptClass& c)
{
    Option(c, "Compression", &TTiffGraphic::Compression, &TTiffGraphic::SetCompression);
    Option(c, "RowsPerStrip", &TTiffGraphic::RowsPerStrip, &TTiffGraphic::SetRowsPerStrip);
    // Only a reader is bound: a script gets the tag object and works on that, but cannot put
    // another object in its place.
    BindSelfProperty(c, QStringLiteral("CustomTags"), &CustomTagsV);
    // These properties differ only in the tag constant handed to TextTag and SetTextTag, so one
    // loop defines them all. A further text tag needs just another pair here.
    const std::pair<const char*, TTiffTextTag> texts[] = {
        {"DocumentNameTag", ttDocumentName}, {"ImageDescriptionTag", ttImageDescription}, {"ScannerMakeTag", ttScannerMake},
        {"ScannerModelTag", ttScannerModel}, {"PageNameTag", ttPageName},                 {"SoftwareTag", ttSoftware},
        {"DateTimeTag", ttDateTime},         {"ArtistTag", ttArtist},                     {"HostComputerTag", ttHostComputer},
    };
    for (const auto& text : texts) {
        const auto tag = text.second;  // captured by value: clang does not capture structured bindings
        // Both handlers take the graphic from the call, so one definition serves every instance.
        // The writer passes the assigned value through ToString, which means the graphic receives
        // text whatever type the script assigned.
        TatProperty& p = c.DefineProp(
            QString::fromLatin1(text.first), 0,
            [tag](TatCall& call) { call.Result = Variant(binding::Self<TTiffGraphic>(call).TextTag(tag)); },
            [tag](TatCall& call) { binding::Self<TTiffGraphic>(call).SetTextTag(tag, call.Value().ToString()); });
        p.Kind = QStringLiteral("variant");
    }
    Option(c, "AnnotationTag", &TTiffGraphic::AnnotationTag, &TTiffGraphic::SetAnnotationTag);
    Option(c, "JpegQuality", &TTiffGraphic::JpegQuality, &TTiffGraphic::SetJpegQuality, "enumeration");
    Option(c, "FillOrderLSB2MSB", &TTiffGraphic::FillOrderLSB2MSB, &TTiffGraphic::SetFillOrderLSB2MSB);
}

// ---- Format classes -------------------------------------------------------------------------------------

struct TFormatRow {
    // Compared as text with the name given to InitFormatLibrary, so it must match the name used in
    // the registration macro exactly; a row with a different spelling would be left out of its
    // library.
    const char* Library;
    const char* Name;
    // Must be "TDibGraphic" or the Name of another row. DefineFormatClass follows this field until
    // it reaches TDibGraphic and uses the row it finds without a null test, and a cycle would
    // never end.
    const char* Parent;
    const TClassInfo* Info;
    // Names separated by spaces, handed to DefineGraphicMembers as they stand. A member missing
    // here gets no entry of its own in this class: TBitmapGraphic, for one, lists no Create.
    const char* Members;               // the graphic members the class overrides (ap_Imaging.h)
    void (*Options)(TatScriptClass&);  // its own properties; may be null
};

// The order of rows is free with regard to parents, since they are looked up by name: TDcxGraphic
// stands before its parent TPcxGraphic.
const TFormatRow FormatRows[] = {
    {"EnJpgGr", "TJpegGraphic", "TDibGraphic", &TJpegGraphic::StaticClass(), "Create SingleLoadFromStream SaveToStream", &JpegOptions},
    {"EnWmfGr", "TMetaFileGraphic", "TDibGraphic", &TMetaFileGraphic::StaticClass(), "Create SingleLoadFromStream SaveToStream", &MetaFileOptions},
    {"EnBmpGr", "TBitmapGraphic", "TDibGraphic", &TBitmapGraphic::StaticClass(), "SingleLoadFromStream SaveToStream", nullptr},
    {"EnDcxGr", "TDcxGraphic", "TPcxGraphic", &TDcxGraphic::StaticClass(),
     "Create Destroy GetImageCount SingleLoadFromStream SaveToStream AppendToStream", nullptr},
    {"EnEpsGr", "TEPSGraphic", "TDibGraphic", &TEPSGraphic::StaticClass(), "SingleLoadFromStream", nullptr},
    {"EnIcoGr", "TIconGraphic", "TDibGraphic", &TIconGraphic::StaticClass(), "Create SingleLoadFromStream SaveToStream", &IconOptions},
    {"EnPcxGr", "TPcxGraphic", "TDibGraphic", &TPcxGraphic::StaticClass(), "Create SingleLoadFromStream SaveToStream", nullptr},
    {"EnPngGr", "TPngGraphic", "TDibGraphic", &TPngGraphic::StaticClass(), "Create SingleLoadFromStream SaveToStream Assign", &PngOptions},
    {"EnPpmGr", "TPpmGraphic", "TDibGraphic", &TPpmGraphic::StaticClass(), "Create SingleLoadFromStream SaveToStream", &PpmOptions},
    {"EnPsdGr", "TEnPsdGraphic", "TDibGraphic", &TEnPsdGraphic::StaticClass(), "Create LoadFromFile", &QuickReadOption<TEnPsdGraphic>},
    {"EnPspGr", "TEnPspGraphic", "TDibGraphic", &TEnPspGraphic::StaticClass(), "Create LoadFromFile", &QuickReadOption<TEnPspGraphic>},
    {"EnRawGr", "TRawGraphic", "TPpmGraphic", &TRawGraphic::StaticClass(), "Create LoadFromFile", &RawOptions},
    {"EnSTNGr", "TStnGraphic", "TPpmGraphic", &TStnGraphic::StaticClass(), "Create LoadFromFile", nullptr},
    {"EnTgaGr", "TTgaGraphic", "TDibGraphic", &TTgaGraphic::StaticClass(), "Create LoadFromStream SaveToStream", nullptr},
    {"EnTifGr", "TTiffGraphic", "TDibGraphic", &TTiffGraphic::StaticClass(),
     "Create Destroy Assign GetImageCount SingleLoadFromStream SaveToStream AppendToStream", &TiffOptions},
};

// Exact, case-sensitive search by class name. It gives null for a name without a row, and that
// includes TDibGraphic, which is why DefineFormatClass deals with that name before calling here.
const TFormatRow* FindFormatRow(const QString& name)
{
    for (const TFormatRow& row : FormatRows)
        if (name == QLatin1String(row.Name)) return &row;
    return nullptr;
}

// The class entry of a format class with its parents (the parent's members are its own library's).
TatScriptClass& DefineFormatClass(TatLibrary& lib, const QString& name)
{
    // The recursion ends here: TDibGraphic is the common root of the format classes and is defined
    // by its own routine, not by a row.
    if (name == QLatin1String("TDibGraphic")) {
        DefineDibGraphicClass(lib);
        // FindClass hands out a const entry, while callers need one they can pass on as a writable
        // class. The entry was defined in this same writable library one line earlier, so the
        // lookup is expected to succeed.
        return *const_cast<TatScriptClass*>(lib.FindClass(name));
    }
    const TFormatRow* row = FindFormatRow(name);
    // The parent is an argument of the call, so it is defined before the class itself. For
    // TDcxGraphic the calls go down through TPcxGraphic to TDibGraphic, and the entries are then
    // made in the reverse order, TDibGraphic first.
    return lib.DefineClass(name, &DefineFormatClass(lib, QString::fromLatin1(row->Parent)), row->Info);
}

// ---- Exception classes ----------------------------------------------------------------------------------

// The error class a format's unit declares, the graphics whose format errors reach scripts as it.
struct TErrorRow {
    const char* Library;
    const char* Name;
    // Tested with InheritsFrom in RaiseAsFormatError, so the row also covers classes derived from
    // this graphic.
    const TClassInfo& Graphic;
    // Tells whether an exception already is of this error class. It serves both the registration
    // for scripts and the check that keeps RaiseAsFormatError from converting an error twice.
    bool (*Is)(const Exception&);
    // Throws a new exception of the class with the given message; control does not come back to
    // the caller.
    void (*Raise)(const QString& message);
};

template <class E>
bool IsError(const Exception& e)
{
    // The pointer form of dynamic_cast yields null on a mismatch instead of throwing, and it
    // accepts classes derived from E as well as E itself.
    return dynamic_cast<const E*>(&e) != nullptr;
}
template <class E>
void Raise(const QString& message)
{
    throw E(message);
}

// A format without a row has no error class of its own. The rows must stay above
// ImageErrorClasses, which walks them during static initialisation: objects of one source file are
// initialised in the order they are defined.
const TErrorRow ErrorRows[] = {
    {"EnJpgGr", "EJpegError", TJpegGraphic::StaticClass(), &IsError<EJpegError>, &Raise<EJpegError>},
    {"EnDcxGr", "EDcxError", TDcxGraphic::StaticClass(), &IsError<EDcxError>, &Raise<EDcxError>},
    {"EnPngGr", "EPNGError", TPngGraphic::StaticClass(), &IsError<EPNGError>, &Raise<EPNGError>},
    {"EnTgaGr", "ETgaError", TTgaGraphic::StaticClass(), &IsError<ETgaError>, &Raise<ETgaError>},
    {"EnTifGr", "ETiffError", TTiffGraphic::StaticClass(), &IsError<ETiffError>, &Raise<ETiffError>},
};

void DefineErrorClass(TatLibrary& lib, const char* name)
{
    // An Exception entry that the lookup finds is reused; otherwise one is defined on the spot, so
    // that the error class has a parent that `on E: Exception do` can match.
    const TatScriptClass* exception = lib.FindClass(QStringLiteral("Exception"));
    lib.DefineClass(QString::fromLatin1(name), exception ? exception : &lib.DefineClass(QStringLiteral("Exception")));
}

// ---- Unit scopes ----------------------------------------------------------------------------------------

void AddOrdinals(TatLibrary& lib, std::initializer_list<const char*> names)
{
    // The position in the list is the value: for "pcLow", "pcMedium", "pcHigh" the constants are
    // 0, 1 and 2. Inserting or reordering a name therefore changes the numbers that scripts pass
    // to the properties.
    int ordinal = 0;
    for (const char* name : names) lib.AddConstant(QString::fromLatin1(name), Variant(ordinal++));
}

void PngScope(TatLibrary& lib)
{
    // The setting is one variable for the whole process, not one per scripter or graphic, so an
    // assignment in one script is seen by the others. The explicit load gives Variant a plain
    // value to hold.
    lib.DefineProp(QStringLiteral("IgnorePNGWarnings"), [](TatCall& c) { c.Result = Variant(IgnorePNGWarnings.load()); },
                   [](TatCall& c) { IgnorePNGWarnings = c.Value().ToBool(); })
        .ResultKind = QStringLiteral("variant");
    AddOrdinals(lib, {"pcLow", "pcMedium", "pcHigh"});
}

void PpmScope(TatLibrary& lib) { AddOrdinals(lib, {"pmAscii", "pmBinary"}); }

// RawSupported answers whether a converter file name is set, as scripts see dcRawFilename.
bool RawSupportedV() { return !dcRawFilename.isEmpty(); }

void RawScope(TatLibrary& lib)
{
    BindRoutine(lib, QStringLiteral("RawSupported"), &RawSupportedV);
    // This too is a process-wide variable. RawSupported reads it afresh at each call, so its
    // answer changes as soon as a script assigns or clears the name.
    lib.DefineProp(QStringLiteral("dcRawFilename"), [](TatCall& c) { c.Result = Variant(dcRawFilename); },
                   [](TatCall& c) { dcRawFilename = c.Value().ToString(); })
        .ResultKind = QStringLiteral("variant");
    // The size passes through the int64_t conversion in both directions, so reader and writer
    // treat script numbers alike.
    lib.DefineProp(QStringLiteral("MinEmbeddedJpgSize"), [](TatCall& c) { c.Result = binding::Conv<int64_t>::To(MinEmbeddedJpgSize); },
                   [](TatCall& c) { MinEmbeddedJpgSize = binding::Conv<int64_t>::From(c.Value(), 0); })
        .ResultKind = QStringLiteral("integer");
}

// Lets a script raise the native error itself. As ETiffError is among the registered error
// classes, the script can catch it with `on E: ETiffError do`, just like one thrown by the image
// library.
[[noreturn]] void RaiseTiffErrorV(QString text) { throw ETiffError(text); }

void TiffScope(TatLibrary& lib)
{
    BindRoutine(lib, QStringLiteral("TiffCompressionStr"), &TiffCompressionStr);
    BindRoutine(lib, QStringLiteral("RaiseTiffError"), &RaiseTiffErrorV);
    // Numbered from 0 in this order, so "tcNone" is 0, "tcGroup4" is 4 and "tcLZW" is 7.
    AddOrdinals(lib, {"tcNone", "tcPackbits", "tcGroup3_1d", "tcGroup3_2d", "tcGroup4", "tcZLib", "tcJPEG", "tcLZW"});
    lib.AddConstant(QStringLiteral("CAnnotationTag"), Variant(0));
    lib.AddConstant(QStringLiteral("CMinCustomTag"), Variant(1));
    // The count includes index 0, the annotation tag, so the highest usable index is one less: a
    // count of 20 gives 19.
    lib.AddConstant(QStringLiteral("CMaxCustomTag"), Variant(CPrivateTiffTagCount - 1));
}

struct TScopeRow {
    const char* Library;
    void (*Define)(TatLibrary&);
};
// Libraries without a row here have classes only and no unit-level names.
const TScopeRow ScopeRows[] = {
    {"EnPngGr", &PngScope}, {"EnPpmGr", &PpmScope}, {"EnRawGr", &RawScope}, {"EnTifGr", &TiffScope}};

// ---- The libraries ---------------------------------------------------------------------------------------

// One library: its exception class first where the unit declares it first, its format class, then the
// classes that come after, then the unit scope.
void InitFormatLibrary(TatLibrary& lib, const char* name)
{
    // Compares the characters, not the pointers, because equal literals need not share one
    // address.
    const auto mine = [name](const char* library) { return qstrcmp(library, name) == 0; };
    // "EnDcxGr" and "EnTifGr" declare their exception class before the format class, the others after.
    const bool errorFirst = mine("EnDcxGr") || mine("EnTifGr");
    // Called exactly once per library, either before or after the format class. In a library
    // without an error row it defines nothing.
    const auto errors = [&] {
        for (const TErrorRow& e : ErrorRows)
            if (mine(e.Library)) DefineErrorClass(lib, e.Name);
        // TCustomTiffTag is the class of the objects that the CustomTags property returns. It is
        // defined together with ETiffError, hence before TTiffGraphic.
        if (mine("EnTifGr"))
            lib.DefineClass(QStringLiteral("TCustomTiffTag"), &lib.DefineClass(QStringLiteral("TObject")), &TCustomTiffTag::StaticClass());
    };
    if (errorFirst) errors();
    for (const TFormatRow& row : FormatRows) {
        if (!mine(row.Library)) continue;
        TatScriptClass& cls = DefineFormatClass(lib, QString::fromLatin1(row.Name));
        // The members and options go only to the library's own class. Parents reached through
        // DefineFormatClass get a bare entry here.
        DefineGraphicMembers(cls, row.Members);
        if (row.Options) row.Options(cls);
    }
    if (!errorFirst) errors();
    for (const TScopeRow& scope : ScopeRows)
        if (mine(scope.Library)) scope.Define(lib);
}

// The name serves twice: EnPngGr makes an object EnPngGrLibrary registered as "EnPngGr". The
// lambda repeats the literal instead of capturing it, so it stays free of captures and the text
// lives as long as the program.
#define BRS_FORMAT_LIBRARY(Name) \
    TatRegisteredLibrary Name##Library(#Name, [](TatLibrary& lib) { InitFormatLibrary(lib, #Name); });
BRS_FORMAT_LIBRARY(EnJpgGr)
BRS_FORMAT_LIBRARY(EnWmfGr)
BRS_FORMAT_LIBRARY(EnBmpGr)
BRS_FORMAT_LIBRARY(EnDcxGr)
BRS_FORMAT_LIBRARY(EnEpsGr)
BRS_FORMAT_LIBRARY(EnIcoGr)
BRS_FORMAT_LIBRARY(EnPcxGr)
BRS_FORMAT_LIBRARY(EnPngGr)
BRS_FORMAT_LIBRARY(EnPpmGr)
BRS_FORMAT_LIBRARY(EnPsdGr)
BRS_FORMAT_LIBRARY(EnPspGr)
BRS_FORMAT_LIBRARY(EnRawGr)
BRS_FORMAT_LIBRARY(EnSTNGr)
BRS_FORMAT_LIBRARY(EnTgaGr)
BRS_FORMAT_LIBRARY(EnTifGr)
#undef BRS_FORMAT_LIBRARY

// Scripts catch the image library's errors by their class: each format's own class, and EVavuvuroError for
// the library's base error and every other image format error (registered first: later ones win).
const bool ImageErrorClasses = [] {
    // Both base classes are tested, so a format error without a class of its own can still be
    // caught under this one name.
    RegisterNativeErrorClass({QStringLiteral("EVavuvuroError"), [](const Exception& e) {
                                  return IsError<EVavuvuroError>(e) || IsError<EImageFormatError>(e);
                              }, {}});
    // Coming after the base class, these take precedence: an EPNGError reaches a script as
    // EPNGError, although the test above may accept it too.
    for (const TErrorRow& e : ErrorRows) RegisterNativeErrorClass({QString::fromLatin1(e.Name), e.Is, {}});
    // The value carries no meaning; the constant exists so that the registrations run during
    // static initialisation.
    return true;
}();

}  // namespace

// Converts a general format error into the class that belongs to the graphic: one met while
// loading a TPngGraphic leaves as EPNGError with the same message. It returns normally when the
// graphic has no row or the error already has the right class, so the caller must still deal with
// the original error after the call.
void RaiseAsFormatError(const TDibGraphic& graphic, const EImageFormatError& error)
{
    // By the parents in FormatRows none of these graphics derives from another, so at most one row
    // fits. A plain TPcxGraphic does not match the TDcxGraphic row, since the inheritance runs the
    // other way.
    for (const TErrorRow& row : ErrorRows)
        if (graphic.InheritsFrom(row.Graphic) && !row.Is(error)) row.Raise(error.Message());
}

}  // namespace imaging

// Empty on purpose: a call to it makes the linker take this object file out of a static library,
// and with it the registration objects above, which nothing else refers to by name.
void LinkEnFormatLibraries() {}

}  // namespace brs::script
