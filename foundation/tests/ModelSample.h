// A sample document model with a published property of every kind a model file carries, for the model
// tests and the model-loading fuzz target.
#pragma once

#include "foundation/objects/XOM.h"

#include <QByteArrayView>

namespace brs::sample {

BRS_ENUM(TPhotoKind, pkPhoto, pkScan, pkDrawing)
BRS_ENUM(TPhotoOption, poSharpen, poResize, poFrame)
using TPhotoOptions = TSet<TPhotoOption>;

// An item with one published property of each kind.
class TPhoto : public TXOMObject {
    BRS_CLASS(TPhoto, TXOMObject)
public:
    explicit TPhoto(TCollection* Collection);
    ~TPhoto() override;
    TStringList* Keywords() const { return FKeywords; }
    void SetKeywords(TStringList* Value) { FKeywords->Assign(Value); }

    QString FCaption;
    int FWidth = 0;
    int64_t FBytes = 0;
    double FScale = 0;
    TDateTime FTaken = 0;
    float FGamma = 0;
    bool FChecked = false;
    TPhotoKind FKind = pkPhoto;
    TPhotoOptions FOptions;
    TColor FBackground = clWhite;
    QChar FGrade;
    Variant FExtra;

private:
    TStringList* FKeywords;
};

class TPhotos : public TXOMClass {
    BRS_CLASS(TPhotos, TXOMClass)
public:
    TPhotos(const QString& Name, TPersistent* Owner);
    TPhoto* At(int Index) const { return static_cast<TPhoto*>(GetItems(Index)); }
    TPhoto* New() { return static_cast<TPhoto*>(Add()); }
};

class TAlbumSettings : public TPersistent {
    BRS_CLASS(TAlbumSettings, TPersistent)
public:
    int FColumns = 4;
    QString FTitle;
    TPhotoKind FDefaultKind = pkPhoto;
    void Assign(TPersistent* Source) override;
};

// Two collections, a settings object, a string list, plain values and a binary property of its own.
class TAlbum : public TXOMModel {
    BRS_CLASS(TAlbum, TXOMModel)
public:
    explicit TAlbum(TComponent* Owner = nullptr);
    ~TAlbum() override;
    // Counts the default set-up (construction and every Reset).
    void AfterConstruction() override;
    void DefineProperties(TFiler& Filer) override;

    TPhotos* Photos() const { return FPhotos; }
    void SetPhotos(TPhotos* Value) { FPhotos->Assign(Value); }
    TPhotos* Rejects() const { return FRejects; }
    void SetRejects(TPhotos* Value) { FRejects->Assign(Value); }
    TAlbumSettings* Settings() const { return FSettings; }
    void SetSettings(TAlbumSettings* Value) { FSettings->Assign(Value); }
    TStringList* Notes() const { return FNotes; }
    void SetNotes(TStringList* Value) { FNotes->Assign(Value); }
    // Raises while FailWriting is set: a model whose writing fails midway.
    QString GetStamp() const;
    void SetStamp(const QString& Value) { FStamp = Value; }

    int FRating = 0;
    QByteArray FCover;
    QString FStamp;
    bool FailWriting = false;
    int SetupRuns = 0;

private:
    TPhotos* FPhotos;
    TPhotos* FRejects;
    TAlbumSettings* FSettings;
    TStringList* FNotes;
};

// An album with content in every property.
void FillAlbum(TAlbum& Album);

// One fuzz input: read as a plain and as a compressed model. Every failure must be an error of ours that
// leaves the model as it was; anything read must write, and read back into the model without a change.
void ExerciseModelInput(QByteArrayView Data);

}  // namespace brs::sample
