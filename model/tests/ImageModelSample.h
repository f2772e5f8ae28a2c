// A model holding a list of image records, one settings object of each kind, a list of users, options and a tree
// of image collections, for the data-model tests and the image-model fuzz target.
#pragma once

#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Settings.h"
#include "model/uWallSched_Users.h"
#include "model/uWallSched_Watermarks.h"
#include "model/uSlideShow.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Frames.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Transfer.h"

#include <QByteArrayView>

namespace brs::sample {

class TImageRecords : public TXOMClass {
    BRS_CLASS(TImageRecords, TXOMClass)
public:
    explicit TImageRecords(const QString& Name = QStringLiteral("Images"), TPersistent* Owner = nullptr);
    TImageItem* GetItems(int Index) const override { return static_cast<TImageItem*>(GetItem(Index)); }
    TImageItem* Items(int Index) const { return GetItems(Index); }
    TImageItem* Add() override { return static_cast<TImageItem*>(TXOMClass::Add()); }
};

class TImageRecordModel : public TXOMModel {
    BRS_CLASS(TImageRecordModel, TXOMModel)
public:
    explicit TImageRecordModel(TComponent* Owner = nullptr);
    ~TImageRecordModel() override;
    TImageRecords* Images() const { return FImages; }
    void SetImages(TImageRecords* Value) { FImages->Assign(Value); }
    TSaveSettings* SaveSettings() const { return FSave; }
    void SetSaveSettings(TSaveSettings* Value) { FSave->Assign(Value); }
    TResizeSettings* Resize() const { return FResize; }
    void SetResize(TResizeSettings* Value) { FResize->Assign(Value); }
    TRenameSettings* Rename() const { return FRename; }
    void SetRename(TRenameSettings* Value) { FRename->Assign(Value); }
    TRedateSettings* Redate() const { return FRedate; }
    void SetRedate(TRedateSettings* Value) { FRedate->Assign(Value); }
    TRawSettings* Raw() const { return FRaw; }
    void SetRaw(TRawSettings* Value) { FRaw->Assign(Value); }
    TkvUsers* Users() const { return FUsers; }
    void SetUsers(TkvUsers* Value) { FUsers->Assign(Value); }
    TOptions* GetOptions() const { return FOptions; }
    void SetOptions(TOptions* Value) { FOptions->Assign(Value); }
    TImageCollections* Collections() const { return FCollections; }
    void SetCollections(TImageCollections* Value) { FCollections->Assign(Value); }

private:
    TImageRecords* FImages;
    TSaveSettings* FSave;
    TResizeSettings* FResize;
    TRenameSettings* FRename;
    TRedateSettings* FRedate;
    TRawSettings* FRaw;
    TkvUsers* FUsers;
    TOptions* FOptions;
    TImageCollections* FCollections;
};

// A model of one effect list, as the batch design keeps one.
class TEffectListModel : public TXOMModel {
    BRS_CLASS(TEffectListModel, TXOMModel)
public:
    explicit TEffectListModel(TComponent* Owner = nullptr);
    ~TEffectListModel() override;
    TEffectObjects* Effects() const { return FEffects; }
    void SetEffects(TEffectObjects* Value) { FEffects->Assign(Value); }

private:
    TEffectObjects* FEffects;
};

// A small JPEG file (Width x Height, one flat colour) as a thumbnail's bytes.
QByteArray SampleJpeg(int Width, int Height);
// Sets every persistent field of the record away from its default, a thumbnail and schedule values.
void FillImageItem(TImageItem& Item);
// Sets the fields of the settings objects and options away from their defaults and adds two users.
void FillSettings(TImageRecordModel& Model);
// Adds a tree of collections: a described collection with two records, a sub-folder with a record and a
// sub-sub-folder, an "Up (..)" entry; and a second, explorer collection.
void FillCollections(TImageCollections& Collections);

// A caption set and a watermark set, one item each, as model streams (plain or compressed).
QByteArray SampleCaptionSet(bool Compressed);
QByteArray SampleWatermarkSet(bool Compressed);
// A slide show with a slide, its audio comment, a title, music and an older-form slide and sound.
QByteArray SampleSlideShow(bool Compressed);
// A detail set: a detail with a filled record, IPTC values, XMP and schema lines, and an empty detail.
QByteArray SampleDetailSet(bool Compressed);

// A frame library of two designs: layers with an accent layer, streams, a texture still held as an older
// picture (a bitmap) and a mask as a GIF picture, captions; and an effect list of a step of several kinds.
QByteArray SampleFrameLibrary(bool Compressed);
QByteArray SampleEffectList(bool Compressed);
// An image model of two galleries (a tree of collections, records), a stored template with an older
// passe-partout, resources, effects and a script, and an older top-level collection; and its clipboard text.
QByteArray SampleImageModel(bool Compressed);
QByteArray SampleImageModelText();
// An upload state: a prepared list with entries made from records, forced repeats and the state file itself.
QByteArray SampleUploadState(bool Compressed);

// One fuzz input: read as a plain and as a compressed model, of image records, of a caption set, of a
// watermark set, of a slide show (its time line prepared) and of a detail set (its tags applied); the sets read are drawn onto a 64 x 48 picture. A failed read leaves the model as it was;
// anything read writes, and reads back into the model without a change; the records answer their
// questions. Aborts on a fault.
void ExerciseImageModelInput(QByteArrayView Data);

}  // namespace brs::sample
