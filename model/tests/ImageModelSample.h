// A model holding a list of image records, for the record tests and the image-model fuzz target.
#pragma once

#include "uWallSched_ImageItem.h"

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

private:
    TImageRecords* FImages;
};

// A small JPEG file (Width x Height, one flat colour) as a thumbnail's bytes.
QByteArray SampleJpeg(int Width, int Height);
// Sets every persistent field of the record away from its default, a thumbnail and schedule values.
void FillImageItem(TImageItem& Item);

// One fuzz input: read as a plain and as a compressed model. A failed read leaves the model as it was;
// anything read writes, and reads back into the model without a change; the records answer their
// questions. Aborts on a fault.
void ExerciseImageModelInput(QByteArrayView Data);

}  // namespace brs::sample
