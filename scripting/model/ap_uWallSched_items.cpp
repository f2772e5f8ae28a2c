// The data model's script library: the image record (TImageItem), its list (TImageItems) and the image
// details. Each member calls the record's operation of the same name; the wrappers here hand out what the
// record owns as views (its bitmap, its thumbnail bytes) and what they make to the script.
#include "ap_uWallSched.h"

#include "scripting/ScriptStreams.h"

#include "model/uCaptions.h"
#include "model/uWallSched.h"

#include <mutex>

namespace brs::script::wallsched {

namespace {

// ---- Members whose C++ form differs from the script's ------------------------------------------------

bool LoadGraphicV(TImageItem&, TGraphic* graphic, QString fileName, int attempts)
{
    // The record parameter has no name because LoadGraphic is called on the class. The file is
    // read into the graphic the script passes, and the record it was called on plays no part.
    return TImageItem::LoadGraphic(graphic, fileName, attempts);
}
// The dimensions come back through a reference parameter. Its position counts from zero without
// the record: prefix is 0, design 1, dimensions 2, which is the {2} given where StoreThumb is
// bound. Inserting a parameter before it means changing that number too.
QString StoreThumbV(TImageItem& item, QString prefix, TNilable<TFrameDesign> design, QString& dimensions,
                    TNilable<TResizeSettings> settings, TNilable<THTMLResource> background, bool square, bool unique,
                    bool orient, TColor backgroundColor, TNilable<TDibGraphic> badge)
{
    return item.StoreThumb(prefix, design, dimensions, settings, background, square, unique, orient, backgroundColor,
                           badge);
}
QString StoreSmallImageV(TImageItem& item, QString folder, TNilable<TFrameDesign> design, QString& dimensions,
                         TNilable<TResizeSettings> settings, TNilable<THTMLResource> overlay, int overlayX, int overlayY,
                         int overlayPlacement, bool ignored, bool keepMetadata, bool autoRotate, TColor backgroundColor,
                         TNilable<TImageCaptions> captions, TNilable<TICSSettings> colorSettings,
                         TNilable<TEffectObjects> effects, TNilable<TStrings> batchResults, TNilable<TOptions> options,
                         bool sharpen)
{
    // All nineteen arguments go on in the order received. Several neighbours share a type, such as
    // the overlay integers and the Booleans, so the compiler would not notice two of them swapped.
    return item.StoreSmallImage(folder, design, dimensions, settings, overlay, overlayX, overlayY, overlayPlacement,
                                ignored, keepMetadata, autoRotate, backgroundColor, captions, colorSettings, effects,
                                batchResults, options, sharpen);
}
bool IsSameFileAsV(TImageItem& item, TNilable<TImageItem> other) { return item.IsSameFileAs(other); }
QString ParseMaskV(TImageItem& item, QString mask, TNilable<TOptions> options, int numberOffset, int numberLength,
                   TNilable<TStrings> userValues, TNilable<TCustomScriptObjects> scriptObjects)
{
    // The options, user values and script objects may each be nil, and they are passed on as they
    // came; the wrapper puts no defaults in their place.
    return item.ParseMask(mask, options, numberOffset, numberLength, userValues, scriptObjects);
}
void EnumThumbnailV(TImageItem& item, TDibGraphic* bitmap) { item.EnumThumbnail(bitmap); }
bool ExtractWavV(TImageItem& item, TScriptStream* stream)
{
    // The adapter gives the record a device to work with while the data goes to the script's
    // stream. It lives on the stack, so the pointer is valid for this one call and must not be
    // kept.
    TScriptStreamDevice device(*stream);
    return item.ExtractWav(&device);
}
void AddWavToFileV(TImageItem& item, TScriptStream* stream)
{
    // The same adapter serves the other direction: here the script's stream supplies the sound
    // that goes into the file.
    TScriptStreamDevice device(*stream);
    item.AddWavToFile(&device);
}
bool CreateSmallV(TImageItem& item, TScriptStream* target, TNilable<TResizeSettings> settings, bool orient,
                  bool useEmbedded, bool ignored, bool rebuildExifThumb)
{
    // CreateSmall takes the same settings and flags as CreateThumb below, with a target stream in
    // front. The adapter stands in for that target during the call.
    TScriptStreamDevice device(*target);
    return item.CreateSmall(&device, settings, orient, useEmbedded, ignored, rebuildExifThumb);
}
bool CreateThumbV(TImageItem& item, TNilable<TResizeSettings> settings, bool orient, bool useEmbedded, bool ignored,
                  bool rebuildExifThumb)
{
    return item.CreateThumb(settings, orient, useEmbedded, ignored, rebuildExifThumb);
}
// The landed test takes no flag; the script's Boolean is read and not needed.
bool HasExifThumbV(TImageItem& item, bool) { return item.HasExifThumb(); }
// The value form is a set in one byte: the low byte of the script's integer.
QString ExifValueTypedV(TImageItem& item, QString tagName, int64_t kinds)
{
    // The cast to unsigned comes before the mask, so negative numbers have a defined result too:
    // -1 becomes 0xFF, all eight bits set. A value such as 258 (0x102) keeps only its low byte, 2.
    return item.ExifValueTyped(tagName, TTifIFDTypes::FromBits(static_cast<uint64_t>(kinds) & 0xFF));
}
QString IPTCValueV(TImageItem& item, QString name) { return item.IPTCValue(name); }
QString XMPValueV(TImageItem& item, QString name) { return item.XMPValue(name); }
// The closing Boolean differs between this wrapper and the next: onlyFilled when mapping to the
// tags, onlyEmpty when mapping from them. In both cases the script supplies the tag list and keeps
// it.
void MapToIPTCV(TImageItem& item, TIPTCTags* tags, bool onlyFilled) { item.MapToIPTC(tags, onlyFilled); }
void MapFromIPTCV(TImageItem& item, TIPTCTags* tags, bool onlyEmpty) { item.MapFromIPTC(tags, onlyEmpty); }
void AutoRotateOnTifExifV(TImageItem& item, TTif* tif, bool writeBack, int quality, bool keepUnloaded, bool inverted)
{
    item.AutoRotateOnTifExif(tif, writeBack, quality, keepUnloaded, inverted);
}

// InitExif: a new document of the record's file into the variable (the script's to free, or DeInitExif's).
void InitExifProc(TatCall& call)
{
    TImageItem& item = binding::Self<TImageItem>(call);
    // The owning pointer holds the document while InitExif works, so an exception there frees it
    // and the script's variable is not written.
    TOwnedPtr<TTif> tif;
    item.InitExif(tif, binding::Conv<int>::From(call.Arg(1), 1));
    // The variable is only written, its earlier value is not read. A document it already held is
    // not freed here, so a script should call DeInitExif before it uses the variable again.
    call.ArgRef(0) = HandToScript(call, tif.release());
}

// DeInitExif: frees a document that InitExif made for the script, and clears the variable.
void DeInitExifProc(TatCall& call)
{
    // The result is dropped on purpose: the call only resolves the object the method was called
    // on. Freeing the document needs nothing from the record.
    binding::Self<TImageItem>(call);
    const Variant& v = call.Arg(0);
    // An empty variable passes through without an error. Since the procedure ends by storing nil,
    // calling DeInitExif twice on the same variable frees the document once.
    if (!v.IsEmptyOrNull()) {
        auto* tif = static_cast<TTif*>(binding::ToObjectArg(v, 0, TTif::StaticClass(), true));
        // ForgetCreated is both test and action: it takes the document off the scripter's list and
        // answers false if it was not there. The exception comes before the delete, so a document
        // owned by the program survives and the variable keeps its value.
        if (tif && !call.Scripter().ForgetCreated(tif))
            throw Exception(QStringLiteral("DeInitExif frees only a document that InitExif made"));
        delete tif;
    }
    // The typed null pointer makes the variable an object that is nil. It is stored on the empty
    // path too, so the variable ends up the same either way.
    call.ArgRef(0) = Variant(static_cast<TPersistent*>(nullptr));
}

// EnumExif: the two lists filled; the texts go back as they came; the thumbnail as a new bitmap of the
// script's in the object variable.
void EnumExifProc(TatCall& call)
{
    TImageItem& item = binding::Self<TImageItem>(call);
    // Both lists are converted with true at the end, so a script that wants only one of them can
    // pass nil for the other.
    auto* exif = static_cast<TStrings*>(binding::ToObjectArg(call.Arg(0), 0, TStrings::StaticClass(), true));
    auto* text = static_cast<TStrings*>(binding::ToObjectArg(call.Arg(1), 1, TStrings::StaticClass(), true));
    // The bitmap is made before the call, because EnumExif draws into a bitmap it is given. The
    // unique_ptr frees it if the call throws.
    auto thumb = std::make_unique<TDibGraphic>();
    const bool found = item.EnumExif(exif, text, thumb.get());
    // Arguments 2 and 3 are declared by reference and so are written back, but as text: a script
    // that passed the number 5 gets the string "5".
    call.ArgRef(2) = Variant(call.Arg(2).ToString());
    call.ArgRef(3) = Variant(call.Arg(3).ToString());
    // The bitmap is handed over whatever found says. A script that gets false still owns a bitmap,
    // which may hold no picture.
    call.ArgRef(4) = HandToScript(call, thumb.release());
    call.Result = Variant(found);
}

// ---- Properties ----------------------------------------------------------------------------------------

int ThumbWidthP(const TImageItem& item) { return item.ThumbWidth(); }
QString ImageFileSizeP(const TImageItem& item) { return item.ImageFileSize(); }
// The getter has to take a const record, but ImageDimensions is not a const member, hence the
// cast. Reading this property may therefore change the record, unlike ThumbWidth; the same goes
// for HintText and StatusBarHintText.
QString ImageDimensionsP(const TImageItem& item) { return const_cast<TImageItem&>(item).ImageDimensions(); }
TNilable<TImageCollection> ImageCollectionP(const TImageItem& item) { return item.ImageCollection(); }
QString HintTextP(const TImageItem& item) { return const_cast<TImageItem&>(item).GetHintText(); }
void SetHintTextP(TImageItem& item, QString text) { item.SetHintText(text); }
QString StatusBarHintTextP(const TImageItem& item) { return const_cast<TImageItem&>(item).StatusBarHintText(); }
int RatingP(const TImageItem& item) { return item.Rating(); }
void SetRatingP(TImageItem& item, int value) { item.SetRating(value); }
bool IsMainVersionP(const TImageItem& item) { return item.IsMainVersion(); }
void SetIsMainVersionP(TImageItem& item, bool value) { item.SetIsMainVersion(value); }
bool IsVersionP(const TImageItem& item) { return item.IsVersion(); }
void SetIsVersionP(TImageItem& item, bool value) { item.SetIsVersion(value); }
bool IsProppedP(const TImageItem& item) { return item.IsPropped(); }
void SetIsProppedP(TImageItem& item, bool value) { item.SetIsPropped(value); }

// Graphic: the record's own bitmap (none while nothing is loaded); a write copies into it, nil unloads.
void DefineGraphic(TatScriptClass& cls)
{
    TatProperty& p = cls.DefineProp(
        QStringLiteral("Graphic"), 0,
        [](TatCall& call) {
            // The record's bitmap object is there even when nothing is loaded, so emptiness is
            // tested with IsEmpty and not with a null check. A script gets nil in that case and
            // never sees the empty bitmap.
            TDibGraphic* graphic = binding::Self<TImageItem>(call).Graphic();
            // The bitmap is not passed through HandToScript, so the record keeps ownership and the
            // script must not free it. Handed to a framer's Frame as the Bitmap variable, it is
            // drawn on in place.
            call.Result = Variant(static_cast<TPersistent*>(graphic->IsEmpty() ? nullptr : graphic));
        },
        [](TatCall& call) {
            TImageItem& item = binding::Self<TImageItem>(call);
            // A write accepts any TGraphic, which is wider than the TDibGraphic that a read
            // returns; Assign does the conversion.
            TPersistent* source = binding::ToObjectArg(call.Value(), 0, TGraphic::StaticClass(), true);
            // Nil leaves before the lock is taken, so Unload runs without this function holding
            // it.
            if (!source) return item.Unload();
            // The lock covers the replacement of the pixels, so that other threads using
            // ImageCritical do not meet a half-copied bitmap. Code that changes the bitmap
            // elsewhere has to hold the same lock.
            std::lock_guard lock(ImageCritical());
            // Assigning the record's Graphic to itself is skipped, since the copy would have the
            // same object as source and target. In other cases the source stays with its owner and
            // only its content is taken.
            if (source != item.Graphic()) item.Graphic()->Assign(source);
        });
    p.Kind = QStringLiteral("object TDibGraphic");
}

// ThumbStream: a stream over the record's own thumbnail bytes; a write copies a stream's whole content into
// them, nil empties them.
void DefineThumbStream(TatScriptClass& cls)
{
    TatProperty& p = cls.DefineProp(
        QStringLiteral("ThumbStream"), 0,
        [](TatCall& call) {
            TImageItem& item = binding::Self<TImageItem>(call);
            // Each read makes a new stream object, which belongs to the script, over bytes that
            // belong to the record. Freeing the stream leaves the thumbnail in place.
            call.Result = HandToScript(call, new TBytesStream(&item, item.ThumbStream));
        },
        [](TatCall& call) {
            TImageItem& item = binding::Self<TImageItem>(call);
            auto* source = static_cast<TScriptStream*>(binding::ToObjectArg(call.Value(), 0, TScriptStream::StaticClass(), true));
            if (!source) return item.ClearThumb();
            // The content is read in full before the lock and before the old bytes are replaced.
            // That keeps the lock short, and it lets a script assign a stream that was itself
            // obtained from ThumbStream.
            QByteArray bytes = source->WholeContent();
            std::lock_guard lock(ImageCritical());
            // The bytes are moved and not copied, so the work under the lock is small whatever the
            // size of the thumbnail.
            item.ThumbStream = std::move(bytes);
        });
    p.Kind = QStringLiteral("object TMemoryStream");
}

void DefineImageItem(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // The auto parameter takes either a member function or one of the free wrappers above, so both
    // kinds fit in one table. byRef lists the zero-based positions, not counting the record, of
    // arguments that are written back to the script's variables.
    const auto m = [&cls](const char* name, auto fn, std::initializer_list<int> byRef = {}) { BindMember(cls, name, fn, byRef); };
    m("Load", &TImageItem::Load);
    m("Unload", &TImageItem::Unload);
    m("NewGraphic", &TImageItem::NewGraphic);
    m("MoveFile", &TImageItem::MoveFile);
    m("CopyFile", &TImageItem::CopyFile);
    m("RenameFile", &TImageItem::RenameFile);
    m("DeleteFile", &TImageItem::DeleteFile);
    m("FileReadOnly", &TImageItem::FileReadOnly);
    m("SaveGraphic", &TImageItem::SaveGraphic);
    m("LoadGraphic", &LoadGraphicV);
    m("SaveBase", &TImageItem::SaveBase);
    m("Save", &TImageItem::Save);
    m("ConvertTo", &TImageItem::ConvertTo);
    m("Assign", &TImageItem::Assign);
    m("BaseAssign", &TImageItem::BaseAssign);
    // Argument 0 is the document variable in both raw methods, which is why both list it as by
    // reference. InitExif has a second argument, the integer it reads at position 1.
    DefineRawMethod(cls, QStringLiteral("InitExif"), 2, QStringLiteral("none"), {0}, &InitExifProc);
    DefineRawMethod(cls, QStringLiteral("DeInitExif"), 1, QStringLiteral("none"), {0}, &DeInitExifProc);
    m("DefineImage", &TImageItem::DefineImage);
    // The script name keeps its two leading underscores and the C++ member goes without them,
    // since C++ reserves such names for the implementation.
    m("__ReaderDefineImage", &TImageItem::ReaderDefineImage);
    m("StoreImage", &TImageItem::StoreImage);
    m("StoreThumb", &StoreThumbV, {2});
    // The position is again 2, as folder and design come before the dimensions. It is the only one
    // of the nineteen arguments that is written back.
    m("StoreSmallImage", &StoreSmallImageV, {2});
    m("UpdateFileInfoBase", &TImageItem::UpdateFileInfoBase);
    m("UpdateFileInfo", &TImageItem::UpdateFileInfo);
    m("IsSameFileAs", &IsSameFileAsV);
    m("ParseMask", &ParseMaskV);
    m("MediumLoaded", &TImageItem::MediumLoaded);
    m("ClearThumb", &TImageItem::ClearThumb);
    m("HasThumb", &TImageItem::HasThumb);
    m("EnumThumbnail", &EnumThumbnailV);
    m("RetrieveResolution", &TImageItem::RetrieveResolution);
    m("ExtractWav", &ExtractWavV);
    m("RemoveWav", &TImageItem::RemoveWav);
    m("AddWavToFile", &AddWavToFileV);
    m("StoreWavToFile", &TImageItem::StoreWavToFile);
    m("PlayEmbeddedWav", &TImageItem::PlayEmbeddedWav);
    m("HasWave", &TImageItem::HasWave);
    m("_BuildThumbFileName", &TImageItem::_BuildThumbFileName);
    m("_BuildImageFileName", &TImageItem::_BuildImageFileName);
    // The counts have to match EnumExifProc: it reads arguments 0 to 4, writes back 2, 3 and 4,
    // and sets a result, which is why "variant" stands here where InitExif and DeInitExif have
    // "none".
    DefineRawMethod(cls, QStringLiteral("EnumExif"), 5, QStringLiteral("variant"), {2, 3, 4}, &EnumExifProc);
    m("EnumExifThumb", &TImageItem::EnumExifThumb);
    m("UpdateExifThumb", &TImageItem::UpdateExifThumb);
    m("UpdateExifThumbFromGraphic", &TImageItem::UpdateExifThumbFromGraphic);
    m("HasExif", &TImageItem::HasExif);
    m("HasExifThumb", &HasExifThumbV);
    m("ExifValueTyped", &ExifValueTypedV);
    m("ExifValue", &TImageItem::ExifValue);
    m("WriteExifComment", &TImageItem::WriteExifComment);
    m("WriteExifDateTime", &TImageItem::WriteExifDateTime);
    m("RemoveExifAndIPTC", &TImageItem::RemoveExifAndIPTC);
    m("ShortExif", &TImageItem::ShortExif);
    // The HintText property below reads through this same member, so the method and the property
    // give a script the same text; only the property can also be written.
    m("GetHintText", &TImageItem::GetHintText);
    m("AutoRotateOnTifExif", &AutoRotateOnTifExifV);
    m("AutoRotateOnExif", &TImageItem::AutoRotateOnExif);
    m("UpdateExifRotationOrientation", &TImageItem::UpdateExifRotationOrientation);
    m("HasIPTC", &TImageItem::HasIPTC);
    m("HasXMP", &TImageItem::HasXMP);
    m("IPTCValue", &IPTCValueV);
    m("XMPValue", &XMPValueV);
    m("WriteIPTC", &TImageItem::WriteIPTC);
    m("WriteXMP", &TImageItem::WriteXMP);
    m("MapToIPTC", &MapToIPTCV);
    m("MapToXMP", &TImageItem::MapToXMP);
    m("MapFromIPTC", &MapFromIPTCV);
    m("MapFromXMP", &TImageItem::MapFromXMP);
    m("MapFromXMPValue", &TImageItem::MapFromXMPValue);
    m("ReadFromIPTC", &TImageItem::ReadFromIPTC);
    m("ReadFromXMP", &TImageItem::ReadFromXMP);
    m("AddIPTCValue", &TImageItem::AddIPTCValue);
    m("RemoveIPTCValue", &TImageItem::RemoveIPTCValue);
    m("CreateThumb", &CreateThumbV);
    m("CreateSmall", &CreateSmallV);
    m("DeleteFromDisk", &TImageItem::DeleteFromDisk);
    m("SetAsWindowsWallpaper", &TImageItem::SetAsWindowsWallpaper);
    m("ImageModel", &TImageItem::ImageModel);
    m("CheckExpired", &TImageItem::CheckExpired);
    m("MustUpdateThumb", &TImageItem::MustUpdateThumb);
    m("IsJpeg", &TImageItem::IsJpeg);
    m("IsTif", &TImageItem::IsTif);
    m("IsCrw", &TImageItem::IsCrw);
    m("IsNef", &TImageItem::IsNef);
    m("IsRaw", &TImageItem::IsRaw);
    m("IsSaveable", &TImageItem::IsSaveable);
    m("CanUpdateExif", &TImageItem::CanUpdateExif);
    m("ExifFileName", &TImageItem::ExifFileName);
    m("XMPFileName", &TImageItem::XMPFileName);

    BindSelfProperty(cls, QStringLiteral("ThumbWidth"), &ThumbWidthP);
    DefineGraphic(cls);
    DefineThumbStream(cls);
    BindSelfProperty(cls, QStringLiteral("ImageFileSize"), &ImageFileSizeP);
    BindSelfProperty(cls, QStringLiteral("ImageDimensions"), &ImageDimensionsP);
    BindSelfProperty(cls, QStringLiteral("ImageCollection"), &ImageCollectionP);
    BindSelfProperty(cls, QStringLiteral("HintText"), &HintTextP, &SetHintTextP);
    BindSelfProperty(cls, QStringLiteral("StatusBarHintText"), &StatusBarHintTextP);
    // The four names with a leading underscore are the script's spelling; the getters and setters
    // behind them use the plain names. Writes go through the record's setters, not straight to its
    // data.
    BindSelfProperty(cls, QStringLiteral("_Rating"), &RatingP, &SetRatingP);
    BindSelfProperty(cls, QStringLiteral("_IsMainVersion"), &IsMainVersionP, &SetIsMainVersionP);
    BindSelfProperty(cls, QStringLiteral("_IsVersion"), &IsVersionP, &SetIsVersionP);
    BindSelfProperty(cls, QStringLiteral("_IsPropped"), &IsProppedP, &SetIsProppedP);
}

// ---- Lists and details ---------------------------------------------------------------------------------

int CountLoadedV(TImageItems& items) { return items.CountLoaded(); }
QString GetNamesV(TImageItems& items) { return items.GetNames(); }
// The list's collection is read from a member variable, whereas an image record gets its own
// through a function call. Either may be nil.
TNilable<TImageCollection> ItemsCollectionP(const TImageItems& items) { return items.Collection; }

void DefineImageItems(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction")});
    BindSelfMethod(cls, QStringLiteral("CountLoaded"), &CountLoadedV);
    BindSelfMethod(cls, QStringLiteral("GetNames"), &GetNamesV);
    BindItems<TImageItems, TImageItem>(cls);
    BindSelfProperty(cls, QStringLiteral("Collection"), &ItemsCollectionP);
}

}  // namespace

// The entry point for this group: DefineClass creates each class in the library and returns it,
// and the two larger ones are passed on to be filled by their own functions. The image details
// need only lifecycle names and item access, so they are finished here.
void DefineImageItemMembers(TatLibrary& lib)
{
    DefineImageItem(lib.DefineClass(QStringLiteral("TImageItem")));
    DefineImageItems(lib.DefineClass(QStringLiteral("TImageItems")));
    BindLifecycle(lib.DefineClass(QStringLiteral("TImageDetail")),
                  {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindItems<TImageDetails, TImageDetail>(lib.DefineClass(QStringLiteral("TImageDetails")));
    BindLifecycle(lib.DefineClass(QStringLiteral("TImageDetailModel")),
                  {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
}

}  // namespace brs::script::wallsched
