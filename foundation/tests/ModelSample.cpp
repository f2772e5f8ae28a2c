/*
 * Defines the sample album model and checks how arbitrary bytes load into it. The property tables
 * decide what is streamed, FillAlbum gives an album known content, and ReadAs loads the input into
 * a filled album and compares the bytes written before and after. A mismatch goes to ReportFault,
 * while a read that fails with an Exception is an accepted outcome as long as the album is
 * unchanged.
 */
#include "ModelSample.h"

#include "foundation/objects/ComponentStream.h"
#include "SampleFault.h"


namespace brs::sample {

// A value equal to its declared default is left out of the stream, so each default here has to
// match the initial value in the class; otherwise a fresh photo would read back differently. The
// explicit type on Taken makes it a date, not a plain number.
BRS_PUBLISHED(TPhoto,
    prop("Caption", &Self::FCaption),
    prop("Width", &Self::FWidth).Default(0),
    prop("Bytes", &Self::FBytes),
    prop("Scale", &Self::FScale),
    prop("Taken", &Self::FTaken).Type(TypeInfoTDateTime()),
    prop("Gamma", &Self::FGamma),
    prop("Checked", &Self::FChecked).Default(false),
    prop("Kind", &Self::FKind).Default(pkPhoto),
    prop("Options", &Self::FOptions).Default(0),
    prop("Background", &Self::FBackground).Default(clWhite),
    prop("Grade", &Self::FGrade).Default(0),
    prop("Extra", &Self::FExtra),
    prop("Keywords", &Self::Keywords, &Self::SetKeywords))

TPhoto::TPhoto(TCollection* Collection) : TXOMObject(Collection), FKeywords(new TStringList) {}

TPhoto::~TPhoto() { delete FKeywords; }

BRS_PUBLISHED(TPhotos)

TPhotos::TPhotos(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TPhoto::StaticClass(), Name, {coUseNotification}, Owner)
{
    UseNotification = true;
}

BRS_PUBLISHED(TAlbumSettings,
    prop("Columns", &Self::FColumns).Default(4),
    prop("Title", &Self::FTitle),
    prop("DefaultKind", &Self::FDefaultKind).Default(pkPhoto))

void TAlbumSettings::Assign(TPersistent* Source)
{
    // SetSettings copies through this method, so a new field has to be added here too or loading
    // would lose it. A source of another class is left to the base.
    if (auto* s = dynamic_cast<TAlbumSettings*>(Source)) {
        FColumns = s->FColumns;
        FTitle = s->FTitle;
        FDefaultKind = s->FDefaultKind;
        return;
    }
    TPersistent::Assign(Source);
}

// Stamp comes last, so a getter that throws there stops the writing after the other properties are
// out.
BRS_PUBLISHED(TAlbum,
    prop("Photos", &Self::Photos, &Self::SetPhotos),
    prop("Rejects", &Self::Rejects, &Self::SetRejects),
    prop("Settings", &Self::Settings, &Self::SetSettings),
    prop("Notes", &Self::Notes, &Self::SetNotes),
    prop("Rating", &Self::FRating),
    prop("Stamp", &Self::GetStamp, &Self::SetStamp))

TAlbum::TAlbum(TComponent* Owner)
    : TXOMModel(Owner),
      FPhotos(NewObject<TPhotos>(QStringLiteral("Photos"), this)),
      FRejects(NewObject<TPhotos>(QStringLiteral("Rejects"), this)),
      FSettings(new TAlbumSettings),
      FNotes(new TStringList)
{
}

TAlbum::~TAlbum()
{
    // The collections are freed here, while the base model they are registered with still exists.
    delete FNotes;
    delete FSettings;
    Free(FRejects);
    Free(FPhotos);
}

void TAlbum::AfterConstruction()
{
    TXOMModel::AfterConstruction();
    ++SetupRuns;
}

void TAlbum::DefineProperties(TFiler& Filer)
{
    TXOMModel::DefineProperties(Filer);
    // The last argument tells whether there is anything to write: an empty cover leaves no entry
    // in the stream.
    Filer.DefineBinaryProperty(QStringLiteral("Cover"), [this](const QByteArray& b) { FCover = b; },
                               [this] { return FCover; }, !FCover.isEmpty());
}

QString TAlbum::GetStamp() const
{
    if (FailWriting) throw EWriteError(QStringLiteral("The stamp cannot be read"));
    return FStamp;
}

// The values are picked to need different encodings, as 200, 70000 and 5000000000 do, and a stamp
// too long for a one-byte length. Tests rely on them, the name Holiday included.
void FillAlbum(TAlbum& Album)
{
    Album.SetName(QStringLiteral("Holiday"));
    Album.Tag = 7;
    Album.Description = QStringLiteral("Summer, caf\u00e9 and \u65e5\u672c");
    Album.OMDataType = dtData;
    Album.ResultCode = -100;
    Album.ResultText = QStringLiteral("done");
    Album.FRating = 70000;
    Album.FStamp = QString(300, QLatin1Char('x'));
    // The length is given because the literal starts with a zero byte: four bytes plus the six of
    // " cover" make 10.
    Album.FCover = QByteArray("\x00\x01\xFE\xFF cover", 10);
    Album.Settings()->FColumns = 200;
    Album.Settings()->FTitle = QStringLiteral("Best of");
    Album.Settings()->FDefaultKind = pkScan;
    Album.Notes()->SetList({QStringLiteral("first"), QStringLiteral("second \u00e9")});

    TPhoto* a = Album.Photos()->New();
    a->SetName(QStringLiteral("beach"));
    a->FCaption = QStringLiteral("On the beach");
    a->FWidth = 4000;
    a->FBytes = 5000000000LL;
    a->FScale = 2.5;
    // Day 45123 counted from 1899-12-30 is 2023-07-16, and .75 of a day is 18:00.
    a->FTaken = 45123.75;
    a->FGamma = 2.2f;
    a->FChecked = true;
    a->FKind = pkDrawing;
    a->FOptions = {poSharpen, poFrame};
    a->FBackground = clBtnFace;
    a->FGrade = QLatin1Char('A');
    a->FExtra = Variant(QStringLiteral("extra"));
    a->Keywords()->SetList({QStringLiteral("sea"), QStringLiteral("sand")});
    a->SetState(omUpdated);
    a->SetSourceGUID(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));

    TPhoto* b = Album.Photos()->New();
    b->FCaption = QStringLiteral("Sunset");
    b->FBackground = TColor(0x123456);
    b->FExtra = Variant(3.25);
    b->SetState(omCreated);

    Album.Rejects()->New()->FCaption = QStringLiteral("blurred");
}

namespace {

void ReadAs(const QByteArray& bytes, bool compressed)
{
    const auto album = std::unique_ptr<TAlbum, void (*)(TAlbum*)>(NewObject<TAlbum>(), [](TAlbum* a) { Free(a); });
    // The album is filled first, so that a read that fails halfway has something to damage.
    FillAlbum(*album);
    album->MaxStreamSize = 1 << 20;
    const QByteArray before = WriteComponentToBytes(*album);
    TModelStream stream;
    stream.write(bytes);
    try {
        album->FromStream(stream, compressed);
    } catch (const Exception&) {
        if (WriteComponentToBytes(*album) != before)
            ReportFault("a failed read changed the model", bytes);
        return;
    }
    // What was read writes, and reading that back into the same model changes nothing. (A fresh model
    // would differ where the data cleared a value whose initial value is no default, as a settings value.)
    const QByteArray again = WriteComponentToBytes(*album);
    // Outside the try on purpose: bytes the model wrote itself must load, so an exception here
    // reaches the caller.
    ReadComponentFromBytes(again, *album);
    if (WriteComponentToBytes(*album) != again)
        ReportFault("what was read does not read back the same", bytes);
}

}  // namespace

void ExerciseModelInput(QByteArrayView Data)
{
    const QByteArray bytes = Data.toByteArray();
    ReadAs(bytes, false);
    ReadAs(bytes, true);
}

}  // namespace brs::sample
