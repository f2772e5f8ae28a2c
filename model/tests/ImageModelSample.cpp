#include "ImageModelSample.h"

#include "testing/ModelReadCheck.h"
#include "imaging/jpegex.h"

#include <QBuffer>
#include <cstdlib>

namespace brs::sample {

BRS_PUBLISHED(TImageRecords)

TImageRecords::TImageRecords(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageItem::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TImageRecordModel,
    prop("Images", &Self::Images, &Self::SetImages))

TImageRecordModel::TImageRecordModel(TComponent* Owner)
    : TXOMModel(Owner), FImages(NewObject<TImageRecords>(QStringLiteral("Images"), this))
{
}

TImageRecordModel::~TImageRecordModel() { Free(FImages); }

QByteArray SampleJpeg(int Width, int Height)
{
    TDibGraphic bitmap;
    bitmap.NewImage(Width, Height, ifTrueColor, nullptr, 0, 0);
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(out);
    return out.data();
}

void FillImageItem(TImageItem& Item)
{
    Item.SetName(QStringLiteral("beach"));
    Item.SetImageName(QStringLiteral("On the beach"));
    Item.ImageDescription()->SetList({QStringLiteral("sea"), QStringLiteral("sand \u00e9")});
    Item.FileName = QStringLiteral("/photos/2006/beach.jpg");
    Item.FileStamp = 38782.5;
    Item.FileSize = 3000000000u;
    Item.ImageSize = QStringLiteral("1600x1200");
    Item.Schedule()->ScheduleType = stWeekly;
    Item.Schedule()->WeekSched()->WeekDays = {wdMo, wdFr};
    Item.Schedule()->Repeating()->MaxOccurences = 4;
    Item.Remark = QStringLiteral("remark");
    Item.SetHotItem(true);
    Item.Expired = true;
    Item.SetPhotoDate(38700.25);
    Item.UDF1 = QStringLiteral("u1");
    Item.UDF2 = QStringLiteral("u2");
    Item.UDF3 = QStringLiteral("u3");
    Item.UDF4 = QStringLiteral("u4");
    Item.UDF5 = QStringLiteral("u5");
    Item.UserGUID = QStringLiteral("{00000000-0000-0000-0000-0000000000AA}");
    Item.SetMediumType(mtSwapable);
    Item.SetMediumName(QStringLiteral("HOLIDAY"));
    Item.SetMediumSerial(-123456);
    Item.EmbedsWav = true;
    Item.ThumbStream = SampleJpeg(16, 12);
}

namespace {

void Fill(TImageRecordModel& Model) { FillImageItem(*Model.Images()->Add()); }

// What any record read must answer.
void Ask(TImageRecordModel& Model)
{
    for (int i = 0; i < Model.Images()->Count(); ++i) {
        TImageItem* item = Model.Images()->Items(i);
        TDibGraphic bitmap;
        item->EnumThumbnail(&bitmap);
        (void)item->GetHintText();
        (void)item->StatusBarHintText();
        (void)item->IsSameFileAs(Model.Images()->Items(0));
        TOwnedPtr<TImageItem> copy(NewObject<TImageItem>(nullptr));
        copy->Assign(item);
        if (copy->ThumbStream != item->ThumbStream) std::abort();
    }
}

}  // namespace

void ExerciseImageModelInput(QByteArrayView Data)
{
    const QByteArray bytes = Data.toByteArray();
    for (const bool compressed : {false, true})
        CheckModelRead<TImageRecordModel>(bytes, compressed, Fill, Ask);
}

}  // namespace brs::sample
