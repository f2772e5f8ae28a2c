// The script library "uWallSched": the image and batch data model. This unit registers the library's
// classes in their order with their parents, its event adapters, its unit routines and variables and its
// constants; the members of the image record and of the collections come from the units beside it.
#include "ap_uWallSched.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ScriptStreams.h"
#include "scripting/ap_Libraries.h"

#include "foundation/planning/uPeriods.h"
#include "setup/uPublic.h"
#include "setup/uResources.h"
#include "metadata/uImageMetaMapping.h"
#include "model/uCaptions.h"
#include "model/uSlideShow.h"
#include "model/uWallSched.h"
#include "model/uWallSched_Events.h"
#include "model/uWallSched_Wallpaper.h"
#include "model/uWallSched_Medium.h"

#include <QPainter>

namespace brs::script {

// The script's canvas arguments: the bitmap library installs the look-up of a canvas object's painter.
namespace {
// Fills the uWallSched library and holds helpers with which the units beside it define their
// members. InitUWallSched sets the order: classes with their parents and class info first, then
// members, routines, variables and constants. The small functions ending in V give the C++
// routines signatures that the binding can convert, and by-reference positions carry changed
// values back to the script. Shared state is the canvas resolver, installed through
// SetCanvasResolver and read by CenterTextV, and the program's global variables. The event
// adapters are registered apart from this, during static initialization.
std::function<QPainter*(TPersistent*)>& CanvasResolver()
{
    // A local static is constructed on first use, so a resolver can be installed even from another
    // unit's static initialization. It starts as an empty function, which CenterTextV tests for
    // before calling it.
    static std::function<QPainter*(TPersistent*)> resolver;
    return resolver;
}
}  // namespace

// Installs the resolver and returns the one it replaces, so that a caller can put the former one
// back later. The first call returns an empty function, and passing an empty function leaves no
// resolver installed.
std::function<QPainter*(TPersistent*)> SetCanvasResolver(std::function<QPainter*(TPersistent*)> resolver)
{
    return std::exchange(CanvasResolver(), std::move(resolver));
}

namespace wallsched {

// Registers a method whose procedure reads its arguments and sets its result on the call itself.
// Nothing is deduced from a C++ signature here, so argCount, resultKind and byRef must agree with
// what proc does. byRef takes zero-based positions: {1, 2} marks the second and third arguments as
// written back.
TatRoutine& DefineRawMethod(TatScriptClass& cls, const QString& name, int argCount, const QString& resultKind,
                            std::initializer_list<int> byRef, TatNativeProc proc)
{
    // Any kind other than "none" makes the method a function; "none" makes it a procedure without
    // a result.
    TatRoutine& r = cls.DefineMethod(name, argCount, resultKind != QLatin1String("none"), std::move(proc));
    r.ByRefMask = binding::MaskOfIndexes(byRef);
    r.ResultKind = resultKind;
    return r;
}

// Reports an object made during this call to the running scripter and wraps it as a script value.
// It is meant for newly made objects, because the scripter is told that the object was created. A
// null pointer is not reported and goes back as a nil object.
Variant HandToScript(TatCall& call, TPersistent* object)
{
    if (object) call.Scripter().NoteCreated(object);
    return Variant(object);
}

// Defines a stream property over a byte array that belongs to the object. Reading hands out a
// stream built on that array; writing replaces the array with the whole content of the given
// stream. The bytes function must return a reference to the object's own array, not to a
// temporary, because the setter assigns through it and the getter's stream refers to it.
void DefineBytesProperty(TatScriptClass& cls, const QString& name, const TClassInfo& owner,
                         std::function<QByteArray&(TPersistent&)> bytes)
{
    // The procedures below run long after this function has returned and keep this pointer, so the
    // class info must live as long as the library does.
    const TClassInfo* info = &owner;
    const auto self = [info](TatCall& call) -> TPersistent& {
        TPersistent* object = call.Object();
        // The test comes before bytes is called, so that function receives only objects of the
        // owner's class or a descendant. A call without an object raises the same exception as one
        // with the wrong class.
        if (!object || !object->InheritsFrom(*info))
            throw Exception(QStringLiteral("The method needs an object of class %1").arg(info->ClassName()));
        return *object;
    };
    TatProperty& p = cls.DefineProp(
        name, 0,
        [self, bytes](TatCall& call) {
            TPersistent& object = self(call);
            // The object goes along with its bytes, so the stream knows whose array it views. Each
            // read makes another stream.
            call.Result = HandToScript(call, new TBytesStream(&object, bytes(object)));
        },
        [self, bytes](TatCall& call) {
            TPersistent& object = self(call);
            // Nil is a valid value here: it leaves source null, the content becomes an empty
            // array, and the assignment clears the bytes.
            auto* source = static_cast<TScriptStream*>(binding::ToObjectArg(call.Value(), 0, TScriptStream::StaticClass(), true));
            // The content is collected into a local array before the lock is taken. The lock then
            // covers only the move, and a source that views these same bytes has been read
            // completely before they are replaced.
            QByteArray content = source ? source->WholeContent() : QByteArray();
            std::lock_guard lock(ImageCritical());
            bytes(object) = std::move(content);
        });
    // Scripts see the class name TMemoryStream, although the getter returns a TBytesStream and the
    // setter takes a TScriptStream.
    p.Kind = QStringLiteral("object TMemoryStream");
}

// Numbers the names of one enumeration from 0: "fuPixels fuPercent" gives 0 and 1. Counting
// restarts with each call, so a group must hold the whole enumeration in one string, in the order
// of its values. Names are separated by exactly one space, because the split keeps empty parts and
// a doubled space would use up a number on an empty name.
void AddOrdinals(TatLibrary& lib, const char* group)
{
    int ordinal = 0;
    for (const QString& name : QString::fromLatin1(group).split(QLatin1Char(' '))) lib.AddConstant(name, Variant(ordinal++));
}

}  // namespace wallsched

namespace {

using namespace wallsched;

// ---- Classes -------------------------------------------------------------------------------------------

struct TClassRow {
    const char* Name;
    // The parent is given by its script name and resolved when the row is defined, so it may
    // belong to another library.
    const char* Parent;
    // Null for a script class that has no C++ class info to tie it to, as with TCanvas.
    const TClassInfo* Info;
};

// The library's classes in their order; the parents of other libraries are found (or made) by name.
const TClassRow ClassRows[] = {
    {"TPeriod", "TPlanObject", &TPeriod::StaticClass()},
    {"TCustomScriptObject", "TXOMObject", &TCustomScriptObject::StaticClass()},
    {"TCustomScriptObjects", "TXOMClass", &TCustomScriptObjects::StaticClass()},
    {"TICSSettings", "TXOMObject", &TICSSettings::StaticClass()},
    {"TRawSettings", "TXOMObject", &TRawSettings::StaticClass()},
    {"TRawSettingsModel", "TXOMModel", &TRawSettingsModel::StaticClass()},
    {"TBaseSlideShowItem", "TXOMObject", &TBaseSlideShowItem::StaticClass()},
    {"TSlideShowItem", "TBaseSlideShowItem", &TSlideShowItem::StaticClass()},
    {"TSlideShowItems", "TXOMClass", &TSlideShowItems::StaticClass()},
    {"TSlideShowSoundFile", "TBaseSlideShowItem", &TSlideShowSoundFile::StaticClass()},
    {"TSlideShowSoundFiles", "TXOMClass", &TSlideShowSoundFiles::StaticClass()},
    {"TTimeLineItem", "TXOMObject", &TTimeLineItem::StaticClass()},
    {"TTimeLine", "TXOMClass", &TTimeLine::StaticClass()},
    {"TSlideShowModel", "TXOMModel", &TSlideShowModel::StaticClass()},
    {"TBurnFile", "TXOMObject", &TBurnFile::StaticClass()},
    {"TBurnFiles", "TXOMClass", &TBurnFiles::StaticClass()},
    {"TFTPFileItem", "TXOMObject", &TFTPFileItem::StaticClass()},
    {"TFTPFileItems", "TXOMClass", &TFTPFileItems::StaticClass()},
    {"TFTPFileModel", "TXOMModel", &TFTPFileModel::StaticClass()},
    {"TImageWatermark", "TPositionedObject", &TImageWatermark::StaticClass()},
    {"TImageWatermarks", "TXOMClass", &TImageWatermarks::StaticClass()},
    {"TImageWatermarkModel", "TXOMModel", &TImageWatermarkModel::StaticClass()},
    {"TResizeSettings", "TXOMObject", &TResizeSettings::StaticClass()},
    {"TWebTemplateValue", "TXOMObject", &TWebTemplateValue::StaticClass()},
    {"TWebTemplateValues", "TXOMClass", &TWebTemplateValues::StaticClass()},
    {"THTMLTemplate", "TXOMObject", &THTMLTemplate::StaticClass()},
    {"THTMLTemplates", "TXOMClass", &THTMLTemplates::StaticClass()},
    {"TTemplateModel", "TXOMModel", &TTemplateModel::StaticClass()},
    {"TIPTCTag", "TXOMObject", &TIPTCTag::StaticClass()},
    {"TIPTCTags", "TXOMClass", &TIPTCTags::StaticClass()},
    {"TImageItem", "TXOMObject", &TImageItem::StaticClass()},
    {"TImageItems", "TXOMClass", &TImageItems::StaticClass()},
    {"TImageDetail", "TXOMObject", &TImageDetail::StaticClass()},
    {"TImageDetails", "TXOMClass", &TImageDetails::StaticClass()},
    {"TImageDetailModel", "TXOMModel", &TImageDetailModel::StaticClass()},
    {"TImageCollection", "TXOMObject", &TImageCollection::StaticClass()},
    {"TImageCollections", "TXOMClass", &TImageCollections::StaticClass()},
    {"TSaveSettings", "TXOMObject", &TSaveSettings::StaticClass()},
    {"TAuthorizationItem", "TXOMObject", &TAuthorizationItem::StaticClass()},
    {"TUserAuthorization", "TXOMObject", &TUserAuthorization::StaticClass()},
    {"TkvUser", "TXOMObject", &TkvUser::StaticClass()},
    {"TkvUsers", "TXOMClass", &TkvUsers::StaticClass()},
    {"TOptions", "TXOMObject", &TOptions::StaticClass()},
    {"TImageGallery", "TXOMObject", &TImageGallery::StaticClass()},
    {"TImageGalleries", "TXOMClass", &TImageGalleries::StaticClass()},
    {"TRedateSettings", "TXOMObject", &TRedateSettings::StaticClass()},
    {"TRenameSettings", "TXOMObject", &TRenameSettings::StaticClass()},
    {"TEffectObject", "TXOMObject", &TEffectObject::StaticClass()},
    {"TEffectObjects", "TXOMClass", &TEffectObjects::StaticClass()},
    {"TImageModel", "TXOMModel", &TImageModel::StaticClass()},
    {"TImageModelItem", "TXOMObject", &TImageModelItem::StaticClass()},
    {"TImageModelItems", "TXOMClass", &TImageModelItems::StaticClass()},
    {"TBaseFramer", "TXOMObject", &TBaseFramer::StaticClass()},
    {"TFramer", "TBaseFramer", &TFramer::StaticClass()},
    {"TFramers", "TXOMClass", &TFramers::StaticClass()},
    {"TFrameDesign", "TXOMObject", &TFrameDesign::StaticClass()},
    {"TFrameDesigns", "TXOMClass", &TFrameDesigns::StaticClass()},
    {"TFrameDesignModel", "TXOMModel", &TFrameDesignModel::StaticClass()},
};

// Classes of other libraries that the members name: defined here as types when this library comes first.
const TClassRow TypeRows[] = {
    {"TPlanObject", "TXOMObject", &TPlanObject::StaticClass()},
    {"TPositionedObject", "TXOMObject", &TPositionedObject::StaticClass()},
    {"TTif", "TXOMObject", &TTif::StaticClass()},
    {"TGraphic", "TPersistent", &TGraphic::StaticClass()},
    {"TDibGraphic", "TGraphic", &TDibGraphic::StaticClass()},
    {"TCanvas", "TPersistent", nullptr},
};

// Defines the borrowed types before the library's own classes. TPeriod descends from TPlanObject
// and TImageWatermark from TPositionedObject, so those parents already have their own ancestors
// and class info when ClassRows is reached.
void DefineClasses(TatLibrary& lib)
{
    for (const TClassRow& row : TypeRows)
        lib.DefineClass(QString::fromLatin1(row.Name), &lib.DefineClass(QString::fromLatin1(row.Parent)), row.Info);
    // The inner call names the parent alone, without ancestor or class info. Within the table a
    // base therefore stands above its descendants, as TBaseSlideShowItem does above
    // TSlideShowItem; a new row should keep to that.
    for (const TClassRow& row : ClassRows)
        lib.DefineClass(QString::fromLatin1(row.Name), &lib.DefineClass(QString::fromLatin1(row.Parent)), row.Info);
}

// ---- Routines ------------------------------------------------------------------------------------------

bool FindJpegInStreamV(TScriptStream* stream, int64_t& startPos, int64_t& endPos, TDibGraphic* graphic,
                       int64_t minPixels, bool backwards, int64_t minSize, int64_t maxSize)
{
    // The search works on a device, so the script's stream is wrapped in one for the length of
    // this call. The wrapper refers to the stream and is gone on return.
    TScriptStreamDevice device(*stream);
    return FindJpegInStream(device, startPos, endPos, graphic, minPixels, backwards, minSize, maxSize);
}
void ReleaseBitmapV(TNilable<TBitmap> bitmap) { ReleaseBitmap(bitmap); }
void CrossImageV(TBitmap* bitmap, int width, int height, QString text) { CrossImage(bitmap, width, height, text); }
// Only sizeText is a reference, so it alone returns a changed value to the script; its position,
// 1, is repeated where the routine is registered.
QString StoreBlankThumbV(QString prefix, QString& sizeText, int size, TNilable<THTMLResource> resource, bool flag,
                         TColor color)
{
    return StoreBlankThumb(prefix, sizeText, size, resource, flag, color);
}
int CenterTextV(TPersistent* canvas, QString text, int topOffset, QRect rect)
{
    // The painter ends up null in two cases: no resolver is installed, or the resolver finds no
    // painter for this object. Both raise the conversion error below before anything is drawn.
    QPainter* painter = CanvasResolver() ? CanvasResolver()(canvas) : nullptr;
    if (!painter) throw EConvertError(QStringLiteral("The object is no canvas that can be drawn on"));
    return CenterText(*painter, text, topOffset, rect);
}
void ApplyWatermarkV(TDibGraphic* graphic, QString text) { ApplyWatermark(graphic, text); }
void AddWatermarkV(TDibGraphic* target, TGraphic* overlay, int x, int y) { AddWatermark(target, overlay, x, y); }
// The target is a nilable reference: the script's variable may hold nil on entry, and whatever
// object the routine leaves in it goes back to the script.
bool LoadTemplateFromFileV(QString fileName, TNilable<THTMLTemplate>& target)
{
    return LoadTemplateFromFile(fileName, target);
}
// The source is a reference here too, although the routine stores, so position 1 is marked as
// written back just as it is for loading.
bool StoreTemplateToFileV(QString fileName, TNilable<THTMLTemplate>& source)
{
    return StoreTemplateToFile(fileName, source);
}
void ReadDefaultTemplateV(QString folder, THTMLTemplate* target) { ReadDefaultTemplate(folder, target); }
void StoreDefaultTemplateV(QString folder, THTMLTemplate* source) { StoreDefaultTemplate(folder, source); }
// The media type goes back as its byte value; the volume information as a new wrapper, also on false.
bool VolumeInformationV(QString fileName, int& mediaType, TVolumeInformation& info)
{
    // A starting value, not the script's: the incoming mediaType is never read. If the look-up
    // leaves the type alone, the script gets the value of mtFixed.
    TMediumType type = mtFixed;
    const bool found = VolumeInformation(fileName, type, info);
    mediaType = static_cast<uint8_t>(type);
    return found;
}
int CalculateTextLengthV(int width, TNilable<TFont> font) { return CalculateTextLength(width, font); }
void ResetEffectV(TEffectObject* effect) { ResetEffect(effect); }
void ResetFrameDesignV(TFrameDesign* design) { ResetFrameDesign(design); }

// Registers the unit's routines under their script names. Most go through the helper r, which
// passes a typed function to the binding; NewGraphic and VolumeInformation read the call directly,
// because the first must report a new object to the scripter and the second treats a nil record
// specially.
void DefineRoutines(TatLibrary& lib)
{
    const auto r = [&lib](const char* name, auto fn, std::initializer_list<int> byRef = {}) {
        BindRoutine(lib, QString::fromLatin1(name), fn, byRef);
    };
    r("IsSupportedImageFile", &IsSupportedImageFile);
    r("IsPhantomFile", &IsPhantomFile);
    r("IsSupportedMusicFile", &IsSupportedMusicFile);
    r("IsSaveableImageFile", &IsSaveableImageFile);
    // Positions count from 0, so 1 and 2 are startPos and endPos, the two reference parameters of
    // the function. A change to the parameter order must be made in this list as well.
    r("FindJpegInStream", &FindJpegInStreamV, {1, 2});
    r("UNCFileName", &UNCFileName);
    r("ReleaseBitmap", &ReleaseBitmapV);
    r("CrossImage", &CrossImageV);
    r("StoreBlankThumb", &StoreBlankThumbV, {1});
    r("CenterText", &CenterTextV);
    r("ApplyWatermark", &ApplyWatermarkV);
    r("AddWatermark", &AddWatermarkV);
    TatRoutine& newGraphic = lib.DefineMethod(QStringLiteral("NewGraphic"), 1, true, [](TatCall& call) {
        // The release gives up the smart pointer's ownership. Without it the graphic would be
        // destroyed at the end of this statement while the script still held it.
        call.Result = HandToScript(call, NewGraphic(call.Arg(0).ToString()).release());
    });
    newGraphic.ResultKind = QStringLiteral("object TGraphic");
    r("LoadTemplateFromFile", &LoadTemplateFromFileV, {1});
    r("StoreTemplateToFile", &StoreTemplateToFileV, {1});
    r("ReadDefaultTemplate", &ReadDefaultTemplateV);
    r("StoreDefaultTemplate", &StoreDefaultTemplateV);
    TatRoutine& volume = lib.DefineMethod(QStringLiteral("VolumeInformation"), 3, true, [](TatCall& call) {
        int mediaType = binding::Conv<int>::From(call.Arg(1), 1);
        // An unassigned or nil variable starts from an empty record.
        const Variant& given = call.Arg(2);
        // A nil object becomes a default record instead of going through the conversion, which
        // expects a record to read from. Any other value is converted, with 2 as the position of
        // the argument.
        TVolumeInformation info =
            given.IsObject() && !given.ToObject() ? TVolumeInformation{} : binding::Conv<TVolumeInformation>::From(given, 2);
        // The result is set first and both variables are written afterwards without looking at it,
        // so a script's old values do not survive a look-up that returned false.
        call.Result = Variant(VolumeInformationV(call.Arg(0).ToString(), mediaType, info));
        call.ArgRef(1) = Variant(mediaType);
        call.ArgRef(2) = binding::Conv<TVolumeInformation>::To(info);
    });
    // The mask has to name the same positions as the two ArgRef writes above. Position 0, the file
    // name, is input only.
    volume.ByRefMask = binding::MaskOfIndexes({1, 2});
    volume.ResultKind = QStringLiteral("variant");
    r("CalculateTextLength", &CalculateTextLengthV);
    r("ResetEffect", &ResetEffectV);
    r("ResetFrameDesign", &ResetFrameDesignV);
}

// ---- Unit variables ------------------------------------------------------------------------------------

template <class V>
void DefineValueVariable(TatLibrary& lib, const char* name, V& global)
{
    // The procedures keep the variable's address, not a copy of its value. A script therefore
    // reads the current value, and its assignment changes the program's own variable, which must
    // outlive the library.
    V* g = &global;
    TatRoutine& r = lib.DefineProp(
        QString::fromLatin1(name), [g](TatCall& call) { call.Result = binding::Conv<V>::To(*g); },
        [g](TatCall& call) { *g = binding::Conv<V>::From(call.Value(), 0); });
    // The kind follows from the C++ type, so changing a variable's type changes what scripts are
    // told about it without an edit here.
    r.ResultKind = binding::KindOf<V>();
}

// Makes one wrapper on the first call and returns that same object from then on, so all scripts
// reading ThumbCritical share it. It is not deleted, and the language guarantees that the static
// is initialized once even when several threads arrive together.
TCriticalSectionObject* ThumbCriticalObject()
{
    static TCriticalSectionObject* one = new TCriticalSectionObject;
    return one;
}

void DefineVariables(TatLibrary& lib)
{
    // The class is defined with its class info before the property whose result kind refers to it
    // by name.
    lib.DefineClass(QStringLiteral("TCriticalSection"), &lib.DefineClass(QStringLiteral("TPersistent")),
                    &TCriticalSectionObject::StaticClass());
    BindUnitProperty(lib, QStringLiteral("ThumbCritical"), &ThumbCriticalObject).ResultKind =
        QStringLiteral("object TCriticalSection");
    DefineListVariable(lib, QStringLiteral("SupportedExtentions"), SupportedExtentions);
    DefineValueVariable(lib, "DoBreak", DoBreak);
    DefineListVariable(lib, QStringLiteral("SupportedMusicExtentions"), SupportedMusicExtentions);
    DefineListVariable(lib, QStringLiteral("UnSaveableExtentions"), UnSaveableExtentions);
    DefineListVariable(lib, QStringLiteral("PhantomExtentions"), PhantomExtentions);
    // Only a getter is given, so scripts can read the service but not replace it. The function is
    // asked again on each read rather than once at registration.
    lib.DefineProp(QStringLiteral("OMService"), [](TatCall& call) { call.Result = Variant(ScriptOMService()); })
        .ResultKind = QStringLiteral("object TOMService");
    DefineValueVariable(lib, "WaterMarkText", WaterMarkText);
    DefineValueVariable(lib, "ICMFolder", ICMFolder);
    DefineValueVariable(lib, "AdobeICMFile", AdobeICMFile);
    DefineValueVariable(lib, "sRGBICMFile", sRGBICMFile);
    DefineObjectVariable(lib, "AllEffects", &AllEffects);
    DefineObjectVariable(lib, "CurrentUser", &CurrentUser);
    DefineObjectVariable(lib, "ImageIPTCMapping", &ImageIPTCMapping);
    DefineObjectVariable(lib, "ImageXMPMapping", &ImageXMPMapping);
    DefineValueVariable(lib, "AllowRAWMetaWriting", AllowRAWMetaWriting);
}

// ---- Constants -----------------------------------------------------------------------------------------

// Enumerations as their members' ordinals, in this order; the effect kinds come from the kinds table.
const char* const EnumsBeforeEffects[] = {
    "fuPixels fuPercent",
    "frFit frAdditive",
    "fmNormal fmRatio",
    "wdCenter wdN wdE wdS wdW wdNE wdSE wdSW wdNW",
    "spOuter spInner",
    "ffsSolid ffsTexture ffsEffect ffsGradient",
    "gdHorizontal gdVertical gdAuto gdCircular",
    "csSingle csShifted",
    "eoSize eoSpeed",
    "rfNone rfAvi rfGif rfSelfRunning",
    "teNone teOne teOneRandom teRandom",
    "ctCaption ctDescription ctCaptionDesc ctExif ctAll ctNone",
    "mmPop3 mmImap4",
    "ttSlide ttMusic ttAudioComment ttTitle",
    "tsStopped tsPaused tsPlaying",
    "rsAuto rsWidth rsHeight",
    "suInch suCm suPixel",
    "csNone csImageName csDate csSize csImageSize csLocation csPhotoDate csRating csCataloged csFileName",
    "auOwner auRead auWrite auDelete",
    "sbZoom sbBrowse",
};
// Kept apart from the first list so that DefineConstants can add the effect kinds between the two.
// Numbering starts afresh for each string: fsCustomMask is 7 and ftsTile is 0 again.
const char* const EnumsAfterEffects[] = {
    "fsRectangle fsRoundedRectangle fsSquare fsRoundedSquare fsCircle fsEllipse fsRedMask fsCustomMask",
    "ftsTile ftsStretch",
};

struct TConstantRow {
    const char* Name;
    // A ready script value, so one table can hold numbers and strings side by side.
    Variant Value;
};
const TConstantRow PlainConstants[] = {
    {"SmallImageWidth", Variant(480)},
    {"FTPModelFileName", Variant(QStringLiteral("vsk_ftpmodel.vskftp"))},
    {"defaultExt", Variant(QStringLiteral(".jpg"))},
    {"cmdCopy", Variant(QStringLiteral("C"))},
    {"cmdCut", Variant(QStringLiteral("X"))},
    {"DefaultTemplateGUID", Variant(QString::fromLatin1(DefaultTemplateGUID))},
    {"clSmartColor", Variant(int(ImageMatchingColor))},
    {"cmdInDelete", Variant(QStringLiteral("InDel"))},
};

void DefineConstants(TatLibrary& lib)
{
    for (const char* group : EnumsBeforeEffects) AddOrdinals(lib, group);
    // The value is the kind's own Effect member, not its place in the table, so reordering the
    // kinds table leaves the script constants as they are. The AddOrdinals groups around it depend
    // on position instead.
    for (const TEffectKind& kind : EffectKinds()) lib.AddConstant(QString::fromLatin1(kind.Identifier), Variant(int(kind.Effect)));
    for (const char* group : EnumsAfterEffects) AddOrdinals(lib, group);
    for (const TConstantRow& c : PlainConstants) lib.AddConstant(QString::fromLatin1(c.Name), c.Value);
}

// ---- The library ---------------------------------------------------------------------------------------

void InitUWallSched(TatLibrary& lib)
{
    DefineClasses(lib);
    DefineImageItemMembers(lib);
    DefineCollectionMembers(lib);
    DefineShowMembers(lib);
    DefineDesignMembers(lib);
    DefineRoutines(lib);
    DefineVariables(lib);
    DefineConstants(lib);
}

// Objects of one unit are initialized in the order of their definition, so the class and constant
// tables above are filled before this constructor runs. Moving it above them would lose that
// guarantee.
TatRegisteredLibrary UWallSchedLibrary("uWallSched", InitUWallSched);

// The dispatcher's adapters: the sender, then the gallery, collection, record, command or image list.
const bool UWallSchedAdapters = [] {
    // The function type in angle brackets is the event's C++ signature and the string is its
    // script type name. The two must stay paired, since the string by itself says nothing about
    // the arguments.
    DefineEventAdapter<void(TPersistent*, TImageGallery*)>(QStringLiteral("TGalleryEvent"));
    DefineEventAdapter<void(TPersistent*, TImageCollection*)>(QStringLiteral("TCollectionEvent"));
    DefineEventAdapter<void(TPersistent*, TImageItem*)>(QStringLiteral("TImageEvent"));
    // The command arrives as text, so this is the one adapter here whose second argument is not an
    // object pointer.
    DefineEventAdapter<void(TPersistent*, const QString&)>(QStringLiteral("TCommandEvent"));
    DefineEventAdapter<void(TPersistent*, TImageItems*)>(QStringLiteral("TImageItemsEvent"));
    // The value itself carries no information. Initializing the constant is what runs the lambda,
    // once, before scripts can use the adapters, and the return gives that initialization
    // something to store.
    return true;
}();

}  // namespace

// Does nothing when called; referring to it keeps this unit, and so both the library's
// registration and the event adapters, in a program linked from static libraries.
void LinkUWallSchedLibrary() {}

}  // namespace brs::script
