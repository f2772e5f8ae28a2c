/*
 * Builds a filled document and a filled macro model, and turns raw bytes into calls on the tag,
 * image file, JPEG segment, IPTC and model readers. The exercises of tags, files and IPTC take a
 * format, an extension or a byte order from the leading bytes and hand on the rest; a broken
 * promise goes to ReportFault. The model exercises give CheckModelRead two callbacks, one that
 * fills a model and one that questions what was read. Most answers are thrown away, because a
 * lookup only has to return, whatever the input held.
 */
#include "TifSample.h"

#include "metadata/uPngMetadata.h"
#include "metadata/uXMP_schema.h"

#include "foundation/objects/ComponentStream.h"
#include "TagFixtures.h"
#include "TagTables.h"
#include "foundation/tests/SampleFault.h"
#include "testing/ModelReadCheck.h"

#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

namespace brs::sample {

using test::AddTag;
using test::AddText;
using test::Longs;
using test::Shorts;

// Tif has to come in empty: nothing is cleared first, so a second call would append two more
// directories. The number before each value list counts components, not bytes.
void FillCanon(TTif& Tif)
{
    Tif.FileName = "/photos/IMG_0001.JPG";
    Tif.ByteOrder = tboIntel;
    TTifIFD* ifd0 = Tif.IFDs()->Add();
    AddText(ifd0, 271, "Canon");
    AddText(ifd0, 272, "Canon EOS 10D");
    AddTag(ifd0, 274, tdfUnsignedShort, 1, Shorts({6}));
    AddTag(ifd0, cExifTag, tdfUnsignedLong, 1, Longs({200}));
    TTifIFD* ifd1 = Tif.IFDs()->Add();
    AddTag(ifd1, 259, tdfUnsignedShort, 1, Shorts({6}));
    // The length is given by hand: two marker bytes and twelve characters make 14. The space after
    // D8 also ends the hex escape, which would otherwise swallow any hex digit that followed.
    ifd1->ThumbStream = QByteArray("\xFF\xD8 small thumb", 14);
    // A rational is one component made of two longs, so the count stays 1 for the pair 56 and 10,
    // which stands for 5.6.
    AddTag(Tif.ExifIFD(), 33437, tdfUnsignedRational, 1, Longs({56, 10}));
    AddTag(Tif.ExifIFD(), 37385, tdfUnsignedShort, 1, Shorts({29}));
    AddTag(Tif.ExifIFD(), 274, tdfUnsignedShort, 1, Shorts({1}));  // a second Orientation, later in order
    AddText(Tif.ExifInterIFD(), 1, "R98");
    Tif.ExifMarkerNotesIFD()->CameraMake = "Canon";
    AddTag(Tif.ExifMarkerNotesIFD(), 1, tdfSignedShort, 17, Shorts({0, 1, 0, 3, 2, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 20}));
    AddTag(Tif.ExifMarkerNotesIFD(), 10, tdfUnsignedShort, 10, Shorts({0, 0, 0, 0, 0, 0, 0, 0, 0, 5200}));
    AddText(Tif.ExifMarkerNotesIFD(), 6, "IMG:EOS 10D JPEG");
    AddText(Tif.IPTCIFD(), 5, "Harbour");
    AddText(Tif.IPTCIFD(), 25, "boats");
    TIPTCResource* res = Tif.IPTCResources()->Add();
    res->Code = 1028;
    res->ResourceName = "iptc";
    // An explicit length is needed because the header holds a zero byte, where a plain C string
    // would end. Five header bytes, the last two giving the length 7, and the seven letters make
    // 12.
    res->Data = QByteArray("\x1C\x02\x05\x00\x07Harbour", 12);
    Tif.XMPData()->SetList({"<x:xmpmeta>", "</x:xmpmeta>"});
}

namespace {

// Every row of every table, for the tag numbers and the entries of the tag fuzzing.
const std::vector<const TTagRow*>& AllRows()
{
    // Built at the first call and kept, so that a fuzz run does not gather the rows again for each
    // input. It holds pointers into the tables, not copies.
    static const std::vector<const TTagRow*> rows = [] {
        std::vector<const TTagRow*> r;
        for (const TTagTable* t : AllTagTables)
            for (int i = 0; i < t->Count; ++i) r.push_back(&t->Rows[i]);
        return r;
    }();
    return rows;
}

}  // namespace

// Tries one tag in four steps: read it, format it, swap its bytes twice, store its own value back.
// Nothing adjusts the count to the bytes that follow, so the two may disagree, and the readers
// have to cope with that.
void ExerciseTagInput(QByteArrayView Data)
{
    // Seven bytes are the fixed head. An input of exactly seven passes and gives a tag with no
    // data at all.
    if (Data.size() < 7) return;
    const auto* p = reinterpret_cast<const uchar*>(Data.data());
    const auto& rows = AllRows();
    // Byte 0: the format (0..15, the last ones unknown); bytes 1-2: a row whose number the tag takes, or the
    // number itself beyond the rows; bytes 3-6: the count.
    const auto format = TTifTagDataFormat(p[0] & 0x0F);
    // Read as little endian on every host, so a saved input means the same tag everywhere. Bytes
    // 00 00 pick the first row; a value at or above the number of rows becomes the tag number
    // itself.
    const uint16_t pick = qFromLittleEndian<uint16_t>(p + 1);
    const int number = pick < rows.size() ? rows[pick]->Number : pick;
    // Signed on purpose of the range: bytes FF FF FF FF give a count of -1, so negative counts
    // reach the tag code too.
    const int components = qFromLittleEndian<int32_t>(p + 3);
    const auto tag = test::MakeTag(number, format, components, Data.sliced(7).toByteArray());

    // Kept for SetValue further down, which has to get the value as read from the untouched tag.
    const Variant value = tag->Value();
    (void)tag->RawTagValue();
    (void)tag->TagName();
    (void)tag->TagValue();
    (void)tag->DataSize();
    // Every row is tried, whatever its number, so a formatter also meets formats and counts that
    // its own tag would not normally have.
    for (const TTagRow* row : rows) (void)FormatTagValue(*tag, TTagEntry::FromRow(*row));

    QByteArray swapped = tag->Data;
    // Both calls are the same, so the comparison below holds only while the conversion is its own
    // inverse for each format, unknown ones and incomplete last components included.
    ConvertByteOrder(swapped, tboMotorola, format);
    ConvertByteOrder(swapped, tboMotorola, format);
    if (swapped != tag->Data) ReportFault("a tag's bytes change when swapped twice", {});

    // A stored value leaves Components matching the bytes; one that cannot be stored leaves the tag alone.
    const QByteArray before = tag->Data;
    tag->SetValue(value);
    // Checked only when the bytes changed, since an untouched tag may still carry the mismatched
    // count of the input. The product is taken in 64 bits: a count of 0x40000000 with four-byte
    // components would overflow an int.
    if (tag->Data != before && int64_t(tag->Components) * BytesPerComponent(format) != tag->Data.size()) ReportFault("a stored value's bytes disagree with its component count", {});
    (void)tag->Value();
}

namespace {

void FillModel(TTifModel& Model) { FillCanon(*Model.Tifs()->Add()); }

// What any document read must answer.
void AskModel(TTifModel& Model)
{
    for (int i = 0; i < Model.Tifs()->Count(); ++i) {
        TTif* tif = Model.Tifs()->Items(i);
        (void)tif->HasMetaData();
        (void)tif->HasIPTC();
        (void)tif->LargestThumbStream();
        (void)tif->TagValue(271, AllIFDTypes);
        (void)tif->TagValueByName(QStringLiteral("MacroMode"), AllIFDTypes);
        (void)tif->FindValue(QStringLiteral("a"));
        // Comes after the lookups because it changes the document. In a model made by FillCanon it
        // meets tag 274 in two directories, IFD 0 and EXIF.
        tif->RemoveTag(274, AllIFDTypes);
    }
}

}  // namespace

void ExerciseTifModelInput(QByteArrayView Data)
{
    const QByteArray bytes = Data.toByteArray();
    // The bytes are tried in both forms, as the input does not say which one it is. The macro,
    // profile and mapping models then get the same bytes.
    for (const bool compressed : {false, true}) CheckModelRead<TTifModel>(bytes, compressed, FillModel, AskModel);
    ExerciseMacroModelInput(Data);
}

void FillMacroModel(macros::TMacroParamModel& Model)
{
    macros::TMacroParam* group = Model.Params()->AddParam("Group", "%g", Variant::Null(), macros::ptGroup, "ns", macros::dtString, macros::etDefault);
    macros::TMacroParams* sub = group->SubParams();
    macros::TMacroParam* cond = sub->AddCondition("If", "%If", "%/If", macros::ptScript, true, macros::ctNegative, "ns", macros::dtBoolean);
    cond->SetScriptLines({"function Main (AContent: Variant; AArg: Variant): Boolean;", "begin", "  result := True;", "end;"});
    cond->ParamPostFunctions()->AddFunction("f")->Parameters = 3;
    cond->SubParams()->AddParam("C", "", "text", macros::ptConstant, "", macros::dtString, macros::etDefault)->Tag = 5;
    macros::TMacroParam* s = sub->AddParam("S", "x:s", Variant::Null(), macros::ptStructure, "x", macros::dtString, macros::etDefault);
    s->AddCustomParam("F", "x:f", 2.5, macros::ptVariable, macros::dtFloat, macros::etDefault);
    // The half day gives the date a time of day as well, so both parts have to survive writing and
    // reading.
    s->AddCustomParam("D", "x:d", Variant::FromDate(38841.5), macros::ptVariable, macros::dtDateTime, macros::etDefault);
    macros::TMacroParam* alt = sub->AddParam("A", "x:a", Variant::Null(), macros::ptAlternative, "x", macros::dtString, macros::etDefault);
    alt->InitializeWithLanguageQualifier();
    alt->SetArrayRecursive(true);
    alt->AddArrayElement("hello");
    // An element made from an empty Variant stands beside the one with text, so the array is
    // written with both kinds.
    alt->AddArrayElement(Variant());
    Model.Functions()->AddFunction("g")->Script()->SetList({"result := Input;"});
}

namespace {

// Every param of a list, at every level, answers its texts; the list its searches and macro text.
void AskParams(macros::TMacroParams* List, int Depth)
{
    // Bounds the recursion, because the nesting comes from the input. The top list has depth 0, so
    // lists down to depth 64 are questioned and deeper ones are skipped.
    if (Depth > 64) return;
    (void)List->ParamString();
    (void)List->CommaList();
    (void)List->CommaText();
    for (int i = 0; i < List->Count(); ++i) {
        // The searches below use this param's own command, content, id and tag as keys, so they
        // run on whatever texts the input produced, empty ones included.
        macros::TMacroParam* p = List->Items(i);
        (void)p->CaptionText();
        (void)p->StrContent();
        (void)p->DataStrContent();
        (void)p->IsEmpty();
        (void)p->ParentParam();
        (void)List->FindCommand(p->ParamCommand, true);
        (void)List->FindContent(p->ParamContent, true);
        (void)List->FindID(p->Id, true);
        (void)List->FindTag(p->Tag, true);
        (void)List->FindQualifiedContent(p->ParamContent, true);
        // The recursion uses each list without a null test, so a param has to supply all five,
        // even when they are empty.
        for (macros::TMacroParams* child : {p->SubParams(), p->CustomParams(), p->ArrayContent(), p->ValidValues(),
                                            p->Qualifiers()})
            AskParams(child, Depth + 1);
        // Unlike the child lists, the condition param may be absent and is tested first.
        if (p->ConditionParam()) (void)p->ConditionParam()->CaptionText();
        for (int f = 0; f < p->ParamPostFunctions()->Count(); ++f) (void)p->ParamPostFunctions()->Items(f)->ParameterText();
    }
}

void AskMacroModel(macros::TMacroParamModel& Model)
{
    AskParams(Model.Params(), 0);
    TOwnedPtr<macros::TMacroParams> tagged(NewObject<macros::TMacroParams>());
    (void)Model.ENumTaggedParams(tagged.get(), true);
    (void)Model.FindIdCommand(QStringLiteral("ns"), QStringLiteral("x:s"), true);
    // The whole tree is questioned again after sorting, since the reordered lists have to answer
    // just as the freshly read ones did.
    Model.Sort();
    AskParams(Model.Params(), 0);
}

}  // namespace

namespace {

void FillProfile(TMetaSchemaModel& Model) { Model.Initialize(); }

// Every group and item read answers its values.
void AskProfile(TMetaSchemaModel& Model)
{
    // Asking for a size is enough here: it touches each string that was read without needing to
    // know its text.
    for (int g = 0; g < Model.Groups()->Count(); ++g) {
        TMetaSchemaGroup* group = Model.Groups()->Items(g);
        (void)group->GroupName.size();
        for (int i = 0; i < group->Items()->Count(); ++i) (void)group->Items()->Items(i)->MetaProperty.size();
    }
}

// One mapping has no namespace and the other has one, both with the same property. AskMappings
// then looks up "udf2" in lower case where "UDF2" was stored, and an empty field name.
void FillMappings(TImageMetaMappingModel& Model)
{
    Model.Mappings()->AddMapping(QStringLiteral("80"), QString(), QStringLiteral("dc:creator"));
    Model.Mappings()->AddMapping(QStringLiteral("UDF2"), QStringLiteral("http://purl.org/dc/elements/1.1/"),
                                 QStringLiteral("dc:creator"));
}

void AskMappings(TImageMetaMappingModel& Model)
{
    (void)Model.Mappings()->FindImageField(QStringLiteral("udf2"));
    (void)Model.Mappings()->FindImageField(QString());
}

}  // namespace

void ExerciseMacroModelInput(QByteArrayView Data)
{
    const QByteArray bytes = Data.toByteArray();
    // Three model types in two forms make six reads of the same bytes.
    for (const bool compressed : {false, true}) {
        CheckModelRead<macros::TMacroParamModel>(bytes, compressed, FillMacroModel, AskMacroModel);
        CheckModelRead<TMetaSchemaModel>(bytes, compressed, FillProfile, AskProfile);
        CheckModelRead<TImageMetaMappingModel>(bytes, compressed, FillMappings, AskMappings);
    }
}

namespace {

// The extensions a file kind is told by; the first input byte picks one.
const char* const LoadExtensions[] = {"JPG", "TIF", "MRW", "RAF", "PSD", "NEF", "CRW", "X3F"};

// Copies the input, so a loader that writes into its stream changes only the buffer. The data must
// be set before opening, because QBuffer ignores setData while it is open. The caller keeps
// ownership.
QBuffer* OpenBuffer(QBuffer& buffer, QByteArrayView Data)
{
    buffer.setData(Data.toByteArray());
    buffer.open(QIODevice::ReadOnly);
    return &buffer;
}

// What any document answers must be answerable, whatever was read.
void AskDocument(const TTif& tif)
{
    (void)tif.HasMetaData();
    (void)tif.HasExif();  // HasMetaData does not ask it of a document with a directory
    (void)tif.Dimensions();
    (void)tif.HasIPTC();
    (void)tif.LargestThumbStream();
    (void)tif.TagValue(271, AllIFDTypes);
    (void)tif.TagValue(6, AllIFDTypes);
    (void)tif.TagValueByName(QStringLiteral("MacroMode"), AllIFDTypes);
}

}  // namespace

void ExerciseLoadInput(QByteArrayView Data)
{
    if (Data.isEmpty()) return;
    // The remainder keeps any byte inside the table: 10 % 8 is 2, which picks "MRW".
    const QString ext = QLatin1String(LoadExtensions[uchar(Data[0]) % std::size(LoadExtensions)]);
    QBuffer buffer;
    OpenBuffer(buffer, Data.sliced(1));
    const QByteArray before = buffer.data();
    // One document serves all three loads, so each load also has to deal with what the one before
    // left in it, even after an error. The buffer is not rewound in between.
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    for (const bool quick : {false, true}) {
        try {
            tif->LoadFromStream(buffer, ext, false, quick);
        } catch (const ETifError& e) {
            // Only these two messages are accepted. An exception of another type is not caught
            // here and ends the run.
            if (e.Message() != QLatin1String("Invalid TIF file.") && e.Message() != QLatin1String("Invalid JPG file."))
                ReportFault("a damaged file raised an unexpected error", {});
        }
        AskDocument(*tif);
    }
    // The silent load stands outside the try: here even the two known messages would be a failure.
    tif->LoadFromStream(buffer, ext, true, false);
    AskDocument(*tif);
    if (buffer.data() != before) ReportFault("loading wrote into the input", {});
}

void ExerciseJpegMarkersInput(QByteArrayView Data)
{
    QBuffer buffer;
    OpenBuffer(buffer, Data);
    TOwnedPtr<TJpgMarkers> markers(NewObject<TJpgMarkers>());
    const int count = markers->ParseFromStream(buffer);
    // Every segment read lies inside the input, and the stream stays where parsing stopped.
    int64_t end = 0;
    for (int i = 0; i < count; ++i) {
        const TJpgMarker* m = markers->Items(i);
        // A segment's data has two marker bytes and two length bytes before it, so 4 is the lowest
        // position. Data at 4 with 10 bytes needs an input of at least 14.
        if (m->Position < 4 || m->Position + m->Data.size() > Data.size()) ReportFault("a JPEG segment lies outside the input", {});
        end = m->Position + m->Data.size();
        (void)m->MarkerAppOrder();
    }
    // With no segment there is no end to compare with, so the position is left unchecked.
    if (count > 0 && buffer.pos() != end) ReportFault("the stream does not stand after the last JPEG segment", {});
    for (int kind = jaJfifApp; kind <= jaCommentApp; ++kind) (void)markers->FindMarker(TJpgAppType(kind));
}

void ExerciseIptcInput(QByteArrayView Data)
{
    if (Data.isEmpty()) return;
    const TTifByteOrder order = Data[0] & 1 ? tboIntel : tboMotorola;
    QBuffer buffer;
    OpenBuffer(buffer, Data.sliced(1));
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->IPTCResources()->ParseFromStream(&buffer, order);
    if (buffer.pos() > buffer.size()) ReportFault("the IPTC parser read past the end", {});
    // All resources are parsed into the one IPTC directory, so datasets pile up, and the bare
    // block below adds to the same directory.
    for (int i = 0; i < tif->IPTCResources()->Count(); ++i) tif->IPTCResources()->Items(i)->ParseToIFD(tif->IPTCIFD(), order);
    // The whole input as bare IIM data, as tag 33723 may hold it.
    TIPTCResource* bare = tif->IPTCResources()->Add();
    // This takes the whole input, including the first byte that chose the order, so inputs
    // beginning with a dataset are parsed from their start.
    bare->Data = Data.toByteArray();
    bare->ParseToIFD(tif->IPTCIFD(), order);
    for (int i = 0; i < tif->IPTCIFD()->Tags()->Count(); ++i) (void)tif->IPTCIFD()->Tags()->Items(i)->Value();
    AskDocument(*tif);
}

namespace {

// The document of an input read silently as the extension, and its rewrite into memory; empty when the
// writers refuse the kind. Errors of the writers (a segment too large, a value outside the input) are
// exceptions of the root class; anything else ends the run.
QByteArray RewriteOnce(const QByteArray& input, const QString& ext, TOwnedPtr<TTif>& tif)
{
    QByteArray in = input, out;
    QBuffer from(&in), to(&out);
    from.open(QIODevice::ReadOnly);
    to.open(QIODevice::ReadWrite);
    // Each call puts a fresh document in the caller's pointer, so nothing from an earlier pass can
    // leak into the next rewrite.
    tif.reset(NewObject<TTif>());
    tif->LoadFromStream(from, ext, true, false);
    AskDocument(*tif);
    try {
        if (!tif->RewriteStream(from, to)) return {};
    } catch (const Exception&) {
        return {};
    }
    if (in != input) ReportFault("a rewrite changed its input", {});  // the old bytes are only read
    return out;
}

}  // namespace

void ExerciseRewriteInput(QByteArrayView Data)
{
    if (Data.isEmpty()) return;
    const QString ext = QLatin1String(LoadExtensions[uchar(Data[0]) % std::size(LoadExtensions)]);
    TOwnedPtr<TTif> tif;
    const QByteArray first = RewriteOnce(Data.sliced(1).toByteArray(), ext, tif);
    if (first.isEmpty()) return;
    // The first rewrite may still rearrange what the input held, so it is not compared with the
    // input. Only the second and third, both made from the program's own output, have to agree.
    const QByteArray second = RewriteOnce(first, ext, tif);
    if (second.isEmpty()) return;
    // JPEG, PNG and Photoshop files are rewritten, not appended to: a rewrite of a rewrite repeats its bytes.
    const QByteArray third = RewriteOnce(second, ext, tif);
    // TIFF output is left out of the comparison. An empty third result counts as a difference,
    // since second is known to hold bytes.
    if ((first.startsWith("\xFF\xD8") || first.startsWith("8B") || IsPngSignature(first)) && third != second)
        ReportFault("a rewrite of a rewrite does not repeat its bytes", {});
    // A PNG's metadata chunks taken out leave no packet and no EXIF data but the orientation.
    if (IsPngSignature(second)) {
        QByteArray stripped;
        int removed = 0;
        if (StripPngExifChunks(second, stripped, removed)) {
            QBuffer strippedIn(&stripped);
            strippedIn.open(QIODevice::ReadOnly);
            TPngMetadata left;
            ReadPngMetadata(strippedIn, left);
            // 26 bytes have room for a single tag stored in place: 8 for the TIFF header, 2 for
            // the entry count, 12 for the entry and 4 for the next directory offset.
            if (!left.Xmp.isEmpty() || left.Exif.size() > 26) ReportFault("a PNG's metadata chunks were left", {});
        }
    }

    // A removal of the EXIF data written back leaves none of it to read.
    QByteArray in = second, out;
    QBuffer from(&in), to(&out);
    from.open(QIODevice::ReadOnly);
    to.open(QIODevice::ReadWrite);
    tif.reset(NewObject<TTif>());
    tif->LoadFromStream(from, ext, true, false);
    // False ends the exercise, as there is then no removal to write back.
    if (!tif->RemoveExif()) return;
    try {
        if (!tif->RewriteStream(from, to)) return;
    } catch (const Exception&) {
        return;
    }
    to.seek(0);
    const TOwnedPtr<TTif> back(NewObject<TTif>());
    back->LoadFromStream(to, ext, true, false);
    AskDocument(*back);
    // The removal is more than dropping the directories: these tags must be gone wherever they
    // stood, so all directories are searched.
    for (int number : {cExifTag, cGpsTag, cMakerNoteTag, cExifInterTag, 315, 33432, 42033})
        if (back->FindTag(number, AllIFDTypes)) ReportFault("a removal written back left EXIF data", {});
    if (back->ExifIFD()->Tags()->Count() > 0 || back->GpsIFD()->Tags()->Count() > 0)
        ReportFault("a removal written back left an EXIF or GPS directory", {});
}

}  // namespace brs::sample
