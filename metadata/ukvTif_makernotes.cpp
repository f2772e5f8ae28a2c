// Reading the camera maker notes (EXIF tag 37500, or DNG private data 50740) into the maker-note
// directory: the make and the note's first bytes choose where the directory starts, where its values lie
// and in which byte order it is written.
//
// ParseMakerNotes and WriteMakerNotes: the make table (header test, sub-format, directory start, where values lie,
// byte order, rebuilt or kept as read) as data.
#include "ukvTif.h"

#include "TifRead.h"

#include <QBuffer>

namespace brs {

namespace {

enum class TNoteValues { Enclosing, SelfContained };
enum class TNoteOrder { Document, Motorola, Intel };
// Where the directory starts; the two negative values read no directory.
constexpr int NotRead = -1;
constexpr int NikonTiff = -2;

// One form of maker note: the makes it belongs to (first five letters), the bytes that must be readable
// and the bytes the note must begin with, the sub-format it gets, where its directory starts and how its
// values are read.
struct TMakerNoteForm {
    const char* Makes;      // one or two five-letter prefixes, "|"-separated; empty for any other make
    int Readable;           // bytes the note must have for this make at all (0: no header test)
    QByteArrayView Header;  // empty: any
    const char* IFDType;    // nullptr: unchanged
    int Start;
    TNoteValues Values;
    int Base;               // self-contained values: where offsets count from within the note
    TNoteOrder Order;
    bool Rebuilt;           // written back from the directory; otherwise the note's bytes stay as read
};

using V = TNoteValues;
using O = TNoteOrder;

// In the order the rows are tried; the first row of the make whose header matches is taken. Fujifilm
// offsets count from the start of the note. The writer rebuilds a note at the row's directory start, in the
// row's byte order (the document's: the order of the structure written).
const TMakerNoteForm MakerNoteForms[] = {
    {"CANON", 0, {}, nullptr, 0, V::Enclosing, 0, O::Document, true},
    {"OLYMP", 0, {}, nullptr, 8, V::Enclosing, 0, O::Document, true},
    {"CASIO", 6, QByteArrayView("QVC\0\0\0", 6), "2", 6, V::Enclosing, 0, O::Motorola, true},
    {"CASIO", 6, {}, "1", 0, V::Enclosing, 0, O::Motorola, true},
    {"FUJIF", 0, {}, nullptr, 12, V::SelfContained, 0, O::Intel, true},
    {"SEIKO", 0, {}, nullptr, 8, V::SelfContained, 0, O::Document, false},
    {"SANYO", 0, {}, nullptr, 8, V::SelfContained, 0, O::Document, false},
    {"MINOL|KONIC", 8, QByteArrayView("MLY"), "1", NotRead, V::Enclosing, 0, O::Document, false},
    {"MINOL|KONIC", 8, QByteArrayView("KC"), "2", NotRead, V::Enclosing, 0, O::Document, false},
    {"MINOL|KONIC", 8, QByteArrayView("+M+M+M+M"), "3", NotRead, V::Enclosing, 0, O::Document, false},
    {"MINOL|KONIC", 8, QByteArrayView("MINOL"), "4", NotRead, V::Enclosing, 0, O::Document, false},
    {"MINOL|KONIC", 8, {}, "5", 0, V::Enclosing, 0, O::Document, true},
    {"NIKON", 7, QByteArrayView("Nikon\0\x02", 7), "3", NikonTiff, V::Enclosing, 0, O::Document, true},
    {"NIKON", 7, QByteArrayView("Nikon\0\x01", 7), "1", 8, V::Enclosing, 0, O::Document, true},
    {"NIKON", 7, {}, "2", 0, V::Enclosing, 0, O::Document, true},
    {"", 0, {}, nullptr, 0, V::SelfContained, 0, O::Document, false},
};

bool MakeMatches(const TMakerNoteForm& form, const QString& prefix)
{
    const QString makes = QLatin1String(form.Makes);
    if (makes.isEmpty()) return true;
    for (const QString& m : makes.split(QLatin1Char('|')))
        if (prefix.compare(m, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The form of a note by make and first bytes; none when the make's header cannot be read.
const TMakerNoteForm* FormOf(const QString& make, const QByteArray& note)
{
    const QString prefix = make.left(5);
    for (const TMakerNoteForm& form : MakerNoteForms) {
        if (!MakeMatches(form, prefix)) continue;
        if (note.size() < form.Readable) return nullptr;
        if (QByteArrayView(note).startsWith(form.Header)) return &form;
    }
    return nullptr;
}

TTifByteOrder OrderOf(TNoteOrder order, TTifByteOrder document)
{
    switch (order) {
    case O::Motorola: return tboMotorola;
    case O::Intel: return tboIntel;
    default: return document;
    }
}

// The shape of a note of a make the table does not list: a directory at one of the usual header lengths
// whose out-of-line values all lie inside the note, counted either from the TIFF header (the note at
// NotePosition) or from the note itself. None when no start gives such a directory.
struct TNoteShape {
    int Start = -1;
    bool Enclosing = false;
};

TNoteShape FindNoteShape(const QByteArray& note, TTifByteOrder order, int64_t notePosition)
{
    const auto word = [&](qsizetype at) {
        const uint32_t a = uchar(note[at]), b = uchar(note[at + 1]);
        return order == tboMotorola ? (a << 8) | b : (b << 8) | a;
    };
    const auto dword = [&](qsizetype at) {
        const uint32_t lo = word(at), hi = word(at + 2);
        return order == tboMotorola ? (lo << 16) | hi : (hi << 16) | lo;
    };
    for (const int start : {0, 8, 10, 12, 14, 16, 18}) {
        if (start + 2 > note.size()) break;
        const uint32_t count = word(start);
        if (count < 1 || count > 1024 || start + 2 + 12 * qsizetype(count) > note.size()) continue;
        bool enclosing = notePosition >= 0, self = true, entries = true;
        for (uint32_t i = 0; i < count && entries; ++i) {
            const qsizetype at = start + 2 + 12 * qsizetype(i);
            const uint32_t format = word(at + 2);
            if (format < 1 || format > 12) {
                entries = false;
                break;
            }
            const int64_t size = int64_t(dword(at + 4)) * BytesPerComponent(TTifTagDataFormat(format));
            if (size <= 4) continue;
            const int64_t offset = dword(at + 8);
            self = self && offset + size <= note.size();
            enclosing = enclosing && offset >= notePosition && offset + size <= notePosition + note.size();
        }
        if (!entries || !(self || enclosing)) continue;
        return {start, enclosing};
    }
    return {};
}

}  // namespace

void TTif::ParseMakerNotes(TTifTag* Tag, QIODevice* DataSource, int64_t Base)
{
    TTifReadContext context(Tag ? Tag->Data.size() : 0);
    ParseMakerNotes(Tag, DataSource, Base, context);
}

void TTif::ParseMakerNotes(TTifTag* Tag, QIODevice* DataSource, int64_t Base, TTifReadContext& Context)
{
    if (!Tag) Tag = FindTag(50740, AllIFDTypes);
    if (!Tag) Tag = FindTag(cMakerNoteTag, AllIFDTypes);
    if (!Tag) return;
    TTifIFD* notes = FExifMarkerNotesIFD;
    const QString make = CameraMake();
    notes->CameraMake = make;
    if (make.isEmpty()) return;
    const QByteArray note = Tag->Data;
    const TMakerNoteForm* form = FormOf(make, note);
    if (!form) return;
    if (form->IFDType) notes->IFDType = QLatin1String(form->IFDType);
    if (form->Start == NotRead) return;
    notes->Tags()->Clear();
    notes->ThumbStream.clear();

    QBuffer own;
    own.setData(note);
    own.open(QIODevice::ReadOnly);
    if (form->Start == NikonTiff) {
        // A complete TIFF structure from note byte 10, read one level deep: its own maker notes are not.
        const TOwnedPtr<TTif> nested(NewObject<TTif>());
        try {
            own.seek(10);
            nested->LoadTiff(own, 10, own, true, false, Context, true);
        } catch (const Exception& e) {
            qCDebug(lcMetadata) << "The Nikon maker note cannot be read:" << e.Message();
        }
        if (nested->IFDs()->Count() > 0) {
            notes->Assign(nested->IFDs()->Items(0));
            notes->IFDType = QLatin1String(form->IFDType);
            notes->CameraMake = make;
        }
        return;
    }
    if (form->Start > own.size()) return;
    TTifReadParams params;
    params.FileName = FileName;
    params.ByteOrder = OrderOf(form->Order, ByteOrder);
    params.Context = &Context;
    int start = form->Start;
    bool enclosing = form->Values == V::Enclosing;
    if (QLatin1String(form->Makes).isEmpty()) {
        // A make the table does not list: read only what has the shape of a directory.
        const TNoteShape shape = FindNoteShape(note, params.ByteOrder, Tag->DataOffset);
        notes->FoundNoteStart = shape.Start;
        notes->FoundNoteEnclosing = shape.Enclosing;
        if (shape.Start < 0) return;
        start = shape.Start;
        enclosing = shape.Enclosing;
    }
    if (enclosing) {
        params.DataSource = DataSource ? DataSource : &own;
        params.Base = DataSource ? Base : 0;
        params.FullDng = FullDng;
        params.DataSizeLimit = DataSizeLimit;
    } else {
        params.DataSource = &own;
        params.Base = form->Base;
    }
    own.seek(start);
    notes->ParseFromStream(own, params);
}

bool TTif::MakerNoteMovesSafely() const
{
    const TTifTag* tag = FindTag(cMakerNoteTag, AllIFDTypes);
    if (!tag) return true;
    const TMakerNoteForm* form = FormOf(CameraMake(), tag->Data);
    if (!form || !QLatin1String(form->Makes).isEmpty()) return true;
    const TTifIFD* notes = FExifMarkerNotesIFD;
    if (notes->FoundNoteStart < 0) return false;  // no directory: nothing says where its offsets count from
    return !notes->FoundNoteEnclosing || notes->Tags()->Count() > 0;
}

}  // namespace brs

namespace brs {

void TTif::WriteMakerNotes(TTifTag* Tag, TTifIFD* MakerNotes, int64_t OutputPosition, TTifByteOrder Order,
                           TTifWriteContext* Context)
{
    if (!Tag || !MakerNotes || MakerNotes->Tags()->Count() == 0 || MakerNotes->CameraMake.isEmpty()) return;
    const TMakerNoteForm* form = FormOf(MakerNotes->CameraMake, Tag->Data);
    if (!form) return;
    TMakerNoteForm found = *form;
    if (QLatin1String(form->Makes).isEmpty()) {
        // A make the table does not list, whose directory counts its offsets from the TIFF header: rebuilt
        // at its new place like the listed ones.
        if (MakerNotes->FoundNoteStart < 0 || !MakerNotes->FoundNoteEnclosing) return;
        found.Start = MakerNotes->FoundNoteStart;
        found.Values = V::Enclosing;
        found.Rebuilt = true;
        form = &found;
    }
    if (!form->Rebuilt) return;

    TTifWriteContext notes;
    notes.MakerNotes = true;
    notes.SourceBase = Context ? Context->SourceBase : TifHeaderPosition;
    if (Context) {
        notes.Source = Context->Source;
        notes.SourceFile = Context->SourceFile;
    }
    QByteArray data;
    QBuffer out(&data);
    out.open(QIODevice::ReadWrite);
    if (form->Start == NikonTiff) {
        // A complete TIFF structure after the 10 header bytes; its offsets count from its own header.
        WriteBytes(out, Tag->Data.left(10));
        const TOwnedPtr<TTif> nested(NewObject<TTif>());
        nested->IFDs()->Add()->Assign(MakerNotes);
        nested->SaveToStream(out, Order, false);
    } else {
        WriteBytes(out, Tag->Data.left(form->Start));
        // Offsets count from the start of the structure written (the note's place in it plus the position
        // within the note), or from the note itself for the makes whose notes are self-contained.
        const int64_t shift = form->Values == V::Enclosing ? OutputPosition : form->Base;
        int64_t next = 0;
        MakerNotes->SaveToStream(out, form->Start, next, OrderOf(form->Order, Order), shift, nullptr, &notes);
    }
    if (Context) Context->SourcedTags.insert(Context->SourcedTags.end(), notes.SourcedTags.begin(), notes.SourcedTags.end());
    Tag->Data = data;
    Tag->Components = int(data.size() / std::max(1, BytesPerComponent(Tag->DataFormat)));
}

}  // namespace brs
