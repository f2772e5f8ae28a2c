// Reading the camera maker notes (EXIF tag 37500, or DNG private data 50740) into the maker-note
// directory: the make and the note's first bytes choose where the directory starts, where its values lie
// and in which byte order it is written.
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
    if (form->Values == V::Enclosing) {
        params.DataSource = DataSource ? DataSource : &own;
        params.Base = DataSource ? Base : 0;
        params.FullDng = FullDng;
        params.DataSizeLimit = DataSizeLimit;
    } else {
        params.DataSource = &own;
        params.Base = form->Base;
    }
    own.seek(form->Start);
    notes->ParseFromStream(own, params);
}

}  // namespace brs

namespace brs {

void TTif::WriteMakerNotes(TTifTag* Tag, TTifIFD* MakerNotes, int64_t OutputPosition, TTifByteOrder Order,
                           TTifWriteContext* Context)
{
    if (!Tag || !MakerNotes || MakerNotes->Tags()->Count() == 0 || MakerNotes->CameraMake.isEmpty()) return;
    const TMakerNoteForm* form = FormOf(MakerNotes->CameraMake, Tag->Data);
    if (!form || !form->Rebuilt) return;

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
