// The script library "ukvTif": the metadata document of one image file (TTif) with its JPEG segments,
// Photoshop resources, TIFF directories and tags, and the unit's constants. Each member calls the
// document's operation of the same name; streams a script passes are read and written where they stand,
// and the Data and ThumbStream properties are streams over the document's own bytes.
#include "ap_Metadata.h"

#include "scripting/ap_Libraries.h"

#include "imaging/core/EnDiGrph.h"
#include "metadata/TifRead.h"
#include "metadata/ukvTif.h"
#include "model/uImageSave.h"

#include <QBuffer>

namespace brs::script {

namespace {

using namespace metadata;

// ---- Streams -------------------------------------------------------------------------------------------

// Runs fn on a device over the script's stream, from its position; the stream's position follows.
template <class Fn>
auto OnStream(TScriptStream* stream, Fn&& fn)
{
    // The device lives on the stack and ends with this call, so fn must finish its work before
    // returning and must not keep a pointer to it. Whatever fn returns is passed on, which lets
    // the same helper serve reads with a result and writes without one.
    TScriptStreamDevice device(*stream);
    return fn(static_cast<QIODevice&>(device));
}

// Only pointers to the device and the context are stored, so both must outlive the parse that uses
// the result. The callers keep them in the same lambda in which they parse.
TTifReadParams ReadParams(QIODevice& device, TTifByteOrder order, int64_t base, TTifReadContext& context)
{
    TTifReadParams params;
    params.ByteOrder = order;
    // Base is the stream position from which stored offsets are counted, needed when the TIFF data
    // does not begin at the start of the stream.
    params.Base = base;
    params.DataSource = &device;
    params.Context = &context;
    return params;
}

// ---- TJpgMarker, TJpgMarkers ---------------------------------------------------------------------------

void MarkerAssignV(TJpgMarker& m, TNilable<TPersistent> source) { m.Assign(source); }
// The marker is written at the stream's current position; a script that wants it elsewhere has to
// move the stream first.
void MarkerSaveV(TJpgMarker& m, TScriptStream* stream) { OnStream(stream, [&](QIODevice& d) { m.SaveToStream(d); }); }
// The number the parser answers is returned unchanged, and metadataOnly is passed straight to it.
int MarkersParseV(TJpgMarkers& m, TScriptStream* stream, bool metadataOnly)
{
    return OnStream(stream, [&](QIODevice& d) { return m.ParseFromStream(d, metadataOnly); });
}
void MarkersSaveV(TJpgMarkers& m, TScriptStream* stream) { OnStream(stream, [&](QIODevice& d) { m.SaveToStream(d); }); }
// The answer is the marker in the list, not a copy, or nil when there is none of that kind.
TNilable<TJpgMarker> FindMarkerV(TJpgMarkers& m, TJpgAppType kind) { return m.FindMarker(kind); }

// A single marker descends from the object class and the list from the collection class; BindItems
// at the end ties the two together.
void DefineMarkers(TatLibrary& lib, TatScriptClass& object, TatScriptClass& collection)
{
    TatScriptClass& marker = lib.DefineClass(QStringLiteral("TJpgMarker"), &object, &TJpgMarker::StaticClass());
    BindLifecycle(marker, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(marker, "Assign", &MarkerAssignV);
    BindMember(marker, "SaveToStream", &MarkerSaveV);
    // The accessor answers the owner along with the address of its bytes. The address points into
    // the marker, so a script's writes through the stream change the marker, and the owner tells
    // the stream which object those bytes belong to.
    DefineBytesProperty<TJpgMarker>(marker, QStringLiteral("Data"), [](TJpgMarker& m) {
        return std::pair<const TPersistent*, QByteArray*>(&m, &m.Data);
    }, true);

    TatScriptClass& markers = lib.DefineClass(QStringLiteral("TJpgMarkers"), &collection, &TJpgMarkers::StaticClass());
    BindMember(markers, "ParseFromStream", &MarkersParseV);
    BindMember(markers, "SaveToStream", &MarkersSaveV);
    BindMember(markers, "FindMarker", &FindMarkerV);
    BindItems<TJpgMarkers, TJpgMarker>(markers);
}

// ---- TIPTCResource, TIPTCResources ---------------------------------------------------------------------

void ResourceAssignV(TIPTCResource& r, TNilable<TPersistent> source) { r.Assign(source); }
// The directory is the target here and the source in ParseFromIFD below, where the resource is
// built from its tags. Both need the byte order, as it decides how numbers are laid out in the
// resource's bytes.
void ParseToIFDV(TIPTCResource& r, TTifIFD* ifd, TTifByteOrder order) { r.ParseToIFD(ifd, order); }
void ParseFromIFDV(TIPTCResource& r, TTifIFD* ifd, TTifByteOrder order) { r.ParseFromIFD(ifd, order); }
void ResourceSaveV(TIPTCResource& r, TScriptStream* stream, TTifByteOrder order)
{
    OnStream(stream, [&](QIODevice& d) { r.SaveToStream(d, order); });
}
// The text goes in as UTF-8 bytes.
void AddRawStringV(TIPTCResource& r, int dataset, QString text, TTifByteOrder order)
{
    // The number of bytes can exceed the number of characters: an é, for instance, goes in as the
    // two bytes C3 A9. Any length limit has to be counted after this conversion.
    r.AddRawString(dataset, text.toUtf8(), order);
}
void ResourcesParseV(TIPTCResources& r, TScriptStream* stream, TTifByteOrder order)
{
    // This parser takes the device by pointer, unlike the marker and tag parsers, hence the
    // address.
    OnStream(stream, [&](QIODevice& d) { r.ParseFromStream(&d, order); });
}
void ResourcesSaveV(TIPTCResources& r, TScriptStream* stream, TTifByteOrder order)
{
    OnStream(stream, [&](QIODevice& d) { r.SaveToStream(d, order); });
}
// The answer is nil when no resource has this code; otherwise it is the list's own object.
TNilable<TIPTCResource> FindResourceV(TIPTCResources& r, int code) { return r.FindResource(code); }

// The same pattern as for the markers: element, bytes property, then the list with its lookups.
void DefineResources(TatLibrary& lib, TatScriptClass& object, TatScriptClass& collection)
{
    TatScriptClass& res = lib.DefineClass(QStringLiteral("TIPTCResource"), &object, &TIPTCResource::StaticClass());
    BindLifecycle(res, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(res, "Assign", &ResourceAssignV);
    BindMember(res, "ParseToIFD", &ParseToIFDV);
    BindMember(res, "ParseFromIFD", &ParseFromIFDV);
    BindMember(res, "SaveToStream", &ResourceSaveV);
    BindMember(res, "AddRawString", &AddRawStringV);
    // As with a marker's Data, the address leads into the resource itself, so no copy has to be
    // written back.
    DefineBytesProperty<TIPTCResource>(res, QStringLiteral("Data"), [](TIPTCResource& r) {
        return std::pair<const TPersistent*, QByteArray*>(&r, &r.Data);
    }, false);

    TatScriptClass& list = lib.DefineClass(QStringLiteral("TIPTCResources"), &collection, &TIPTCResources::StaticClass());
    BindMember(list, "ParseFromStream", &ResourcesParseV);
    BindMember(list, "SaveToStream", &ResourcesSaveV);
    BindMember(list, "FindResource", &FindResourceV);
    BindItems<TIPTCResources, TIPTCResource>(list);
}

// ---- TTifTag, TTifTags ---------------------------------------------------------------------------------

// One 12-byte entry at the stream's position; the offsets of values outside it count from Base.
bool TagParseV(TTifTag& t, TScriptStream* stream, TTifByteOrder order, int64_t base)
{
    // With Base 12, for example, an offset of 8 stored in the entry means position 20 in the
    // stream.
    return OnStream(stream, [&](QIODevice& d) {
        // The context is made from the size of the whole stream, not from what is left after the
        // position, because offsets may point backwards as well as forwards. A new one for each
        // call means nothing carries over from an earlier parse.
        TTifReadContext context(d.size());
        return t.ParseFromStream(d, ReadParams(d, order, base, context));
    });
}
// This writes the tag's entry only through the tag's own method; the order given here has to match
// the header the script wrote, or readers will swap the bytes wrongly.
void TagSaveV(TTifTag& t, TScriptStream* stream, TTifByteOrder order)
{
    OnStream(stream, [&](QIODevice& d) { t.SaveToStream(d, order); });
}
void TagAssignV(TTifTag& t, TNilable<TPersistent> source) { t.Assign(source); }
bool IsExifV(TTifTag& t) { return t.IsExif(); }
bool IsExifInterV(TTifTag& t) { return t.IsExifInter(); }
bool IsExifMarkerNotesV(TTifTag& t) { return t.IsExifMarkerNotes(); }
bool IsIPTCV(TTifTag& t) { return t.IsIPTC(); }
Variant TagValueP(const TTifTag& t) { return t.Value(); }
// The variant is handed to the tag, which turns it into its stored form; Data gives access to the
// raw bytes instead.
void SetTagValueP(TTifTag& t, Variant value) { t.SetValue(value); }
int64_t DataOffsetP(const TTifTag& t) { return t.DataOffset; }
QString DataSourceP(const TTifTag& t) { return t.DataSource; }

// Entries and the values they point to are written by two calls, this one and SaveDataToStream
// below, so a script that builds a directory by hand needs both.
void TagsSaveV(TTifTags& t, TScriptStream* stream, TTifByteOrder order)
{
    OnStream(stream, [&](QIODevice& d) { t.SaveToStream(d, order); });
}
// The maker notes directory may be nil, which is passed on as it is; shift goes to the tags
// unchanged.
void TagsSaveDataV(TTifTags& t, TScriptStream* stream, TTifByteOrder order, int64_t shift, TNilable<TTifIFD> makerNotes)
{
    OnStream(stream, [&](QIODevice& d) { t.SaveDataToStream(d, order, shift, makerNotes); });
}

// Value and Data are two views of one tag, the first converted and the second raw, and both can be
// written. The list gets its two separate save steps and the item access.
void DefineTags(TatLibrary& lib, TatScriptClass& object, TatScriptClass& collection)
{
    TatScriptClass& tag = lib.DefineClass(QStringLiteral("TTifTag"), &object, &TTifTag::StaticClass());
    BindLifecycle(tag, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(tag, "ParseFromStream", &TagParseV);
    BindMember(tag, "SaveToStream", &TagSaveV);
    BindMember(tag, "Assign", &TagAssignV);
    BindMember(tag, "IsExif", &IsExifV);
    BindMember(tag, "IsExifInter", &IsExifInterV);
    BindMember(tag, "IsExifMarkerNotes", &IsExifMarkerNotesV);
    BindMember(tag, "IsIPTC", &IsIPTCV);
    BindSelfProperty(tag, QStringLiteral("Value"), &TagValueP, &SetTagValueP);
    DefineBytesProperty<TTifTag>(tag, QStringLiteral("Data"), [](TTifTag& t) {
        return std::pair<const TPersistent*, QByteArray*>(&t, &t.Data);
    }, true);
    // DataOffset and DataSource have no setter, so a script can see where a value came from but
    // not alter the record of it.
    BindSelfProperty(tag, QStringLiteral("DataOffset"), &DataOffsetP);
    BindSelfProperty(tag, QStringLiteral("DataSource"), &DataSourceP);

    TatScriptClass& tags = lib.DefineClass(QStringLiteral("TTifTags"), &collection, &TTifTags::StaticClass());
    BindMember(tags, "SaveToStream", &TagsSaveV);
    BindMember(tags, "SaveDataToStream", &TagsSaveDataV);
    BindItems<TTifTags, TTifTag>(tags);
}

// ---- TTifIFD, TTifIFDs ---------------------------------------------------------------------------------

void IFDAssignV(TTifIFD& i, TNilable<TPersistent> source) { i.Assign(source); }
// Writes the directory at Position; Position comes back as the end of what was written (where the next
// directory may go) and Next as the place of its next-directory field. Reserved has no effect.
void IFDSaveV(TTifIFD& i, TScriptStream* stream, int64_t& position, int64_t& next, TTifByteOrder order, int64_t shift,
              TNilable<TTifIFD> makerNotes, int reserved)
{
    (void)reserved;
    // Position and Next are references captured by reference, so what is assigned in here reaches
    // the script's variables. DefineIFDs marks them as arguments 1 and 2, counted from zero with
    // the stream as 0; adding a parameter before them means changing those numbers too.
    OnStream(stream, [&](QIODevice& d) {
        i.SaveToStream(d, position, next, order, shift, makerNotes);
        // Position becomes the size of the stream. With 8 passed in and the stream 200 bytes long
        // after the write, the script gets 200 back and can pass it for the next directory.
        position = d.size();
    });
}
// One directory at the stream's position; the offset of the next one (0 at the end of a chain).
int64_t IFDParseV(TTifIFD& i, TScriptStream* stream, TTifByteOrder order, int64_t base)
{
    // Context and parameters are set up as for a single tag. The context has to stay in this
    // lambda, since the parameters hold just its address.
    return OnStream(stream, [&](QIODevice& d) {
        TTifReadContext context(d.size());
        return i.ParseFromStream(d, ReadParams(d, order, base, context));
    });
}
// The lookups answer tags that still belong to the directory, or nil when nothing matches, so
// changing a found tag changes the directory.
TNilable<TTifTag> IFDFindTagV(TTifIFD& i, int number) { return i.FindTag(number); }
TNilable<TTifTag> IFDFindValueV(TTifIFD& i, QString text) { return i.FindValue(text); }
TNilable<TTifTags> StripDataP(const TTifIFD& i) { return i.TifStripData; }
// A write copies the tags into the directory's own list; nil takes the list away (an empty list would
// still make a write rebuild the strip tables, with no strips).
void SetStripDataP(TTifIFD& i, TNilable<TTifTags> value)
{
    // Nil and an empty list are different states, so nil must be handled before a list could be
    // created below.
    if (!value.Object) {
        if (i.TifStripData) FreeAndNil(i.TifStripData);
        return;
    }
    // The list is created at the first write, and the directory owns it; the script's own list
    // stays the script's.
    if (!i.TifStripData) i.TifStripData = NewObject<TTifTags>();
    // A script may assign the property to itself, and then source and target are the same list;
    // copying a list onto itself is skipped.
    if (value.Object != i.TifStripData) i.TifStripData->Assign(value.Object);
}

TNilable<TTifTag> IFDsFindTagV(TTifIFDs& i, int number) { return i.FindTag(number); }

// SaveToStream is the one member here with by-reference arguments, and TifStripData the one
// property with a setter of its own.
void DefineIFDs(TatLibrary& lib, TatScriptClass& object, TatScriptClass& collection)
{
    TatScriptClass& ifd = lib.DefineClass(QStringLiteral("TTifIFD"), &object, &TTifIFD::StaticClass());
    BindLifecycle(ifd, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(ifd, "Assign", &IFDAssignV);
    // The positions go back by reference; given values, the directory is written and then the call refused.
    BindMember(ifd, "SaveToStream", &IFDSaveV, {1, 2}).ByRefCheckedAfterCall = true;
    BindMember(ifd, "ParseFromStream", &IFDParseV);
    BindMember(ifd, "FindTag", &IFDFindTagV);
    BindMember(ifd, "FindValue", &IFDFindValueV);
    // The thumbnail's bytes lie in the directory itself, which is therefore named as their owner;
    // ThumbOwner below relies on the same field.
    DefineBytesProperty<TTifIFD>(ifd, QStringLiteral("ThumbStream"), [](TTifIFD& i) {
        return std::pair<const TPersistent*, QByteArray*>(&i, &i.ThumbStream);
    }, false);
    // The getter is bound alone and the setter added afterwards. SetterWith converts the value to
    // a nilable tag list, and all decisions about nil, a missing list or the same list are left to
    // SetStripDataP.
    TatProperty& strips = BindSelfProperty(ifd, QStringLiteral("TifStripData"), &StripDataP);
    strips.Setter = binding::SetterWith<TTifIFD, TNilable<TTifTags>>([](TatCall&, TTifIFD& self, auto& value) {
        SetStripDataP(self, value);
    });

    TatScriptClass& ifds = lib.DefineClass(QStringLiteral("TTifIFDs"), &collection, &TTifIFDs::StaticClass());
    BindMember(ifds, "FindTag", &IFDsFindTagV);
    BindItems<TTifIFDs, TTifIFD>(ifds);
}

// ---- TTif ----------------------------------------------------------------------------------------------

void LoadV(TTif& t, bool silent, bool quick) { t.Load(silent, quick); }
// The document's own FileName says which image is rewritten, so it must be set before a script
// calls Save. As in WriteToFile below, the write runs as a callback inside RewriteImageMetadata.
bool SaveV(TTif& t) { return RewriteImageMetadata(t.FileName, [&] { return t.Save(); }); }
bool UpdateTagsV(TTif& t) { return UpdateImageTags(t); }
void TifSaveToStreamV(TTif& t, TScriptStream* stream, TTifByteOrder order, bool sync)
{
    OnStream(stream, [&](QIODevice& d) { t.SaveToStream(d, order, sync); });
}
// The header does not depend on the document's content: the operation is static and needs just the
// device and the byte order, so the instance is left unnamed.
void SaveHeaderV(TTif&, TScriptStream* stream, TTifByteOrder order)
{
    OnStream(stream, [&](QIODevice& d) { TTif::SaveTifHeaderToStream(d, order); });
}
// Unlike the directory's SaveToStream, the last argument is passed on here and not dropped.
void SaveTagsV(TTif& t, TScriptStream* stream, TTifByteOrder order, bool sync, int reserved)
{
    OnStream(stream, [&](QIODevice& d) { t.SaveTagsToStream(d, order, sync, reserved); });
}
void SaveToFileV(TTif& t, QString name) { t.SaveToFile(name); }
void LoadFromFileV(TTif& t, QString name) { t.LoadFromFile(name); }
// The name is used both for the helper and for the write, so a script can write into an image
// other than the one in FileName.
bool WriteToFileV(TTif& t, QString name) { return RewriteImageMetadata(name, [&] { return t.WriteToFile(name); }); }
// The answer is the name the document reports as written, and a script should go on with that one,
// not with the name it asked for.
QString WriteGraphicFileV(TTif& t, TDibGraphic* graphic, QString name, bool updateDimensions, int dpi, int maxSize)
{
    const QString written = t.WriteGraphicFile(graphic, name, updateDimensions, dpi, maxSize);
    // The record is made after the write and with the reported name, so an exception in
    // WriteGraphicFile leaves nothing recorded.
    RecordImageWrite(TImageWriteKind::Picture, written);
    return written;
}
// The kinds are a set built from the it constants defined in DefineUnit; they tell the document in
// which directories to look.
TNilable<TTifTag> FindTagV(TTif& t, int number, TTifIFDTypes kinds) { return t.FindTag(number, kinds); }
TNilable<TTifTag> FindValueV(TTif& t, QString text) { return t.FindValue(text); }
TNilable<TTifTag> FindExifValueV(TTif& t, QString text) { return t.FindExifValue(text); }
TNilable<TTifTag> FindIPTCValueV(TTif& t, QString text) { return t.FindIPTCValue(text); }
// The wrapper exists to turn the result into a date variant, which a direct binding of the method
// would not do.
Variant PhotoExifDateV(TTif& t) { return Variant::FromDate(t.PhotoExifDate()); }
Variant TagValueRawV(TTif& t, int number, TTifIFDTypes kinds) { return t.TagValueRaw(number, kinds); }
// The document takes the list by reference and writes into the script's own object, so nothing has
// to be copied back.
void DumpExifV(TTif& t, TStrings* list, TTifIFDTypes kinds) { t.DumpExif(*list, kinds); }
void SyncToTifV(TTif& t, TTif* target) { t.SyncToTif(target); }
// The profile is read from the stream's current position, so a script that has just filled the
// stream must move it back to the start first.
void UpdateProfileV(TTif& t, TScriptStream* stream)
{
    OnStream(stream, [&](QIODevice& d) { t.UpdateEmbeddedColorProfile(&d); });
}
// The device is emptied by the operation: the script's stream is emptied and written from its start.
void ExtractProfileV(TTif& t, TScriptStream* stream)
{
    // This comes before the extraction, so the old content is gone whatever the document holds.
    // The position is reset as well, because OnStream begins wherever the stream stands.
    stream->SetSize(0);
    stream->SetPosition(0);
    OnStream(stream, [&](QIODevice& d) {
        QByteArray bytes;
        // The operation empties the device it is given, so it works on a buffer in memory, and the
        // script's stream receives the finished bytes in one write. If the extraction yields no
        // bytes, the stream stays empty.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        t.ExtractEmbeddedColorProfile(buffer);
        WriteBytes(d, bytes);
    });
}

// The owner of a thumbnail the document answers: the directory that holds those bytes.
std::pair<const TPersistent*, QByteArray*> ThumbOwner(TTif& t, const QByteArray* bytes)
{
    // Without a thumbnail both halves of the pair are null, so there is neither an owner nor
    // bytes.
    if (!bytes) return {nullptr, nullptr};
    // Addresses are compared, not contents, so two directories with identical thumbnails are still
    // told apart. The Exif directory is reached through its own accessor and is therefore tested
    // apart from the list.
    if (&t.ExifIFD()->ThumbStream == bytes) return {t.ExifIFD(), &t.ExifIFD()->ThumbStream};
    // The other directories are searched in order, and the first whose field is the very array
    // asked for is the owner.
    for (int i = 0; i < t.IFDs()->Count(); ++i)
        if (&t.IFDs()->Items(i)->ThumbStream == bytes) return {t.IFDs()->Items(i), &t.IFDs()->Items(i)->ThumbStream};
    // Bytes that lie in none of these directories have no owner to name, so they are answered as
    // if there were no thumbnail.
    return {nullptr, nullptr};
}

int DataSizeLimitP(const TTif& t) { return t.DataSizeLimit; }
// A write only stores the number; it does not load the file again, so a script sets the limit
// before calling Load.
void SetDataSizeLimitP(TTif& t, int value) { t.DataSizeLimit = value; }

// Methods whose arguments and result fit the binder are bound straight from TTif. The wrappers
// stand in where a stream, a nilable result, a date or an extra step such as RewriteImageMetadata
// is involved, so a new method needs one only in such a case.
void DefineTif(TatLibrary& lib, TatScriptClass& object)
{
    TatScriptClass& tif = lib.DefineClass(QStringLiteral("TTif"), &object, &TTif::StaticClass());
    BindLifecycle(tif, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    const auto m = [&tif](const char* name, auto fn, std::initializer_list<int> byRef = {}) { BindMember(tif, name, fn, byRef); };
    // Load(ASilent, AQuick): both may be left out, as a form's script calls it.
    DefineRawMethod(tif, QStringLiteral("Load"), 2, QStringLiteral("none"), {}, [](TatCall& call) {
        TTif& t = binding::Self<TTif>(call);
        // The count is tested first, so an argument left out is never read and counts as False.
        // Load(True) thus gives silent = true and quick = false.
        const bool silent = call.ArgCount() > 0 && binding::Conv<bool>::From(call.Arg(0), 0);
        const bool quick = call.ArgCount() > 1 && binding::Conv<bool>::From(call.Arg(1), 1);
        LoadV(t, silent, quick);
    }).Optional(2);
    m("Save", &SaveV);
    m("SaveToStream", &TifSaveToStreamV);
    m("SaveTifHeaderToStream", &SaveHeaderV);
    m("SaveTagsToStream", &SaveTagsV);
    m("UpdateTags", &UpdateTagsV);
    m("SaveToFile", &SaveToFileV);
    m("LoadFromFile", &LoadFromFileV);
    m("WriteToFile", &WriteToFileV);
    m("WriteGraphicFile", &WriteGraphicFileV);
    // Members bound this way have no wrapper, so a changed signature in TTif changes directly what
    // scripts must pass.
    m("Reset", &TTif::Reset);
    m("FindTag", &FindTagV);
    m("FindValue", &FindValueV);
    m("FindExifValue", &FindExifValueV);
    m("FindIPTCValue", &FindIPTCValueV);
    m("HasMetaData", &TTif::HasMetaData);
    m("HasExif", &TTif::HasExif);
    m("HasExifThumb", &TTif::HasExifThumb);
    m("HasIPTC", &TTif::HasIPTC);
    m("HasXMP", &TTif::HasXMP);
    m("RemoveTag", &TTif::RemoveTag);
    m("RemoveExif", &TTif::RemoveExif);
    m("RemoveIptc", &TTif::RemoveIptc);
    m("RemoveXMP", &TTif::RemoveXMP);
    m("RemoveThumbnail", &TTif::RemoveThumbnail);
    m("CameraMake", &TTif::CameraMake);
    m("CameraModel", &TTif::CameraModel);
    m("PhotoDate", &TTif::PhotoDate);
    m("PhotoExifDate", &PhotoExifDateV);
    m("Dimensions", &TTif::Dimensions);
    m("ISOValue", &TTif::ISOValue);
    m("LensInformation", &TTif::LensInformation);
    m("ExposureTime", &TTif::ExposureTime);
    m("TagValue", &TTif::TagValue);
    m("TagValueRaw", &TagValueRawV);
    m("TagValueByName", &TTif::TagValueByName);
    m("ShortExifString", &TTif::ShortExifString);
    m("LongExifString", &TTif::LongExifString);
    m("DumpExif", &DumpExifV);
    m("SyncToTif", &SyncToTifV);
    m("HasEmbeddedColorProfile", &TTif::HasEmbeddedColorProfile);
    m("UpdateEmbeddedColorProfile", &UpdateProfileV);
    m("ExtractEmbeddedColorProfile", &ExtractProfileV);
    m("RemoveEmbeddedColorProfile", &TTif::RemoveEmbeddedColorProfile);
    // The document answers just the address of the bytes, so ThumbOwner finds the directory that
    // holds them. The search is done in the accessor and not once at definition, because loading
    // or removing can change which directory that is.
    DefineBytesProperty<TTif>(tif, QStringLiteral("ThumbStream"), [](TTif& t) { return ThumbOwner(t, t.ThumbStream()); }, false);
    DefineBytesProperty<TTif>(tif, QStringLiteral("LargestThumbStream"),
                              [](TTif& t) { return ThumbOwner(t, t.LargestThumbStream()); }, false);
    BindSelfProperty(tif, QStringLiteral("DataSizeLimit"), &DataSizeLimitP, &SetDataSizeLimitP);
}

// The answer is the document in the list, or nil when no entry has this file name.
TNilable<TTif> FindFileNameV(TTifs& t, QString name) { return t.FindFileName(name); }

// Only the collection parent is needed, since the element class TTif was already defined by
// DefineTif.
void DefineTifs(TatLibrary& lib, TatScriptClass& collection)
{
    TatScriptClass& tifs = lib.DefineClass(QStringLiteral("TTifs"), &collection, &TTifs::StaticClass());
    BindMember(tifs, "FindFileName", &FindFileNameV);
    BindItems<TTifs, TTif>(tifs);
    TatScriptClass& model = lib.DefineClass(QStringLiteral("TTifModel"), &lib.DefineClass(QStringLiteral("TXOMModel")),
                                            &TTifModel::StaticClass());
    BindLifecycle(model, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
}

// ---- The unit ------------------------------------------------------------------------------------------

Variant ExifDateToDateTimeV(QString text) { return Variant::FromDate(ExifDateToDateTime(text)); }
// The size arrives as a 64-bit number although the operation takes 32 bits, so a value out of
// range can still be recognised here. The document is optional and nil is passed on.
bool JPGSaveMaxSizeV(TDibGraphic* graphic, QString fileName, int64_t maxSize, TNilable<TTif> tif)
{
    // Without the test the cast would wrap: 4294967296 would become 0 and -1 would become
    // 4294967295, which is also the largest value accepted. The 2 is the argument's place counted
    // from zero, after graphic and fileName.
    if (maxSize < 0 || maxSize > int64_t(UINT32_MAX)) binding::ArgError(2, QStringLiteral("a byte budget"), QString::number(maxSize));
    return JPGSaveMaxSize(graphic, fileName, static_cast<uint32_t>(maxSize), tif);
}

void DefineUnit(TatLibrary& lib)
{
    BindRoutine(lib, QStringLiteral("ExifDateToDateTime"), &ExifDateToDateTimeV);
    BindRoutine(lib, QStringLiteral("JPGSaveMaxSize"), &JPGSaveMaxSizeV);
    // Names are separated by spaces and the two literals are joined by the compiler, so the space
    // after jaDuckyApp must stay. No values are given, so the order of the names carries the
    // numbers and must follow the C++ enumeration.
    wallsched::AddOrdinals(lib, "jaJfifApp jaJfxxApp jaExifApp jaXmpApp jaIccApp jaMetaApp jaPictureApp jaDuckyApp "
                                "jaIptcApp jaAdobeApp jaCommentApp");
    wallsched::AddOrdinals(lib, "tboUnknown tboIntel tboMotorola");
    // Counted from zero, the order matches the field type numbers of the TIFF standard:
    // tdfUnsignedByte is 1, tdfUnsignedShort 3, tdfUndefined 7 and tdfDoubleFloat 12. A name
    // inserted in the middle would shift those after it.
    wallsched::AddOrdinals(lib, "tdfUnknown tdfUnsignedByte tdfAsciiString tdfUnsignedShort tdfUnsignedLong "
                                "tdfUnsignedRational tdfSignedByte tdfUndefined tdfSignedShort tdfSignedLong "
                                "tdfSignedRational tdfSingleFloat tdfDoubleFloat");
    // These are the elements of the kinds set that FindTag, TagValueRaw and DumpExif take.
    wallsched::AddOrdinals(lib, "itBase itExif itIPTC itInterExif itGps itMakerNotes");
    // The values are taken from the C++ constants, so scripts and the document cannot drift apart
    // on a tag number.
    lib.AddConstant(QStringLiteral("cExifTag"), Variant(cExifTag));
    lib.AddConstant(QStringLiteral("cIptcTag"), Variant(cIptcTag));
    lib.AddConstant(QStringLiteral("cICCTag"), Variant(cICCTag));
    lib.AddConstant(QStringLiteral("cXMPTag"), Variant(cXMPTag));
}

// The base classes are defined first and passed on as references. DefineTif gets no collection
// because it defines no list, and DefineTifs no object class because its element already exists by
// then.
void InitUkvTif(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TXOMObject"));
    TatScriptClass& collection = lib.DefineClass(QStringLiteral("TXOMClass"));
    DefineMarkers(lib, object, collection);
    DefineResources(lib, object, collection);
    DefineTags(lib, object, collection);
    DefineIFDs(lib, object, collection);
    DefineTif(lib, object);
    DefineTifs(lib, collection);
    DefineUnit(lib);
}

// The static object ties the name a script uses for the unit to InitUkvTif; creating it is the
// whole registration.
TatRegisteredLibrary UkvTifLibrary("ukvTif", InitUkvTif);

}  // namespace

// Calling this from elsewhere does nothing at run time but gives the linker a reason to keep this
// object file, without which the registration above could be dropped from a static library.
void LinkUkvTifLibrary() {}

}  // namespace brs::script
