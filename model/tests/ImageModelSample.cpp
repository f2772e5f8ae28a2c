/*
 * Builds sample models of several kinds, turns them into bytes, and puts arbitrary bytes through
 * the readers of all those kinds. ExerciseImageModelInput is the way in: it tries its input as
 * clipboard text, as a template file, and as nine model types, each in plain and compressed form.
 * A model type has a fill function that gives it content, an ask function that queries what was
 * read, and in some cases a settle function that evens out values which are not stored. The fill
 * functions also feed SampleModelBytes, so the samples and the checks share the same content.
 * Answers that contradict each other end in ReportFault.
 */
#include "ImageModelSample.h"

#include "foundation/tests/SampleFault.h"
#include "testing/ModelReadCheck.h"
#include "imaging/formats/jpeg/jpegex.h"
#include "model/uWallSched_TemplateFiles.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryFile>
#include <cstdlib>
#include <functional>

namespace brs::sample {

BRS_PUBLISHED(TImageRecords)

TImageRecords::TImageRecords(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageItem::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TImageRecordModel,
    prop("Images", &Self::Images, &Self::SetImages),
    prop("Save", &Self::SaveSettings, &Self::SetSaveSettings),
    prop("Resize", &Self::Resize, &Self::SetResize),
    prop("Rename", &Self::Rename, &Self::SetRename),
    prop("Redate", &Self::Redate, &Self::SetRedate),
    prop("Raw", &Self::Raw, &Self::SetRaw),
    prop("Users", &Self::Users, &Self::SetUsers),
    prop("Options", &Self::GetOptions, &Self::SetOptions),
    prop("Collections", &Self::Collections, &Self::SetCollections))

TImageRecordModel::TImageRecordModel(TComponent* Owner)
    : TXOMModel(Owner),
      FImages(NewObject<TImageRecords>(QStringLiteral("Images"), this)),
      FSave(NewObject<TSaveSettings>(nullptr)),
      FResize(NewObject<TResizeSettings>(nullptr)),
      FRename(NewObject<TRenameSettings>(nullptr)),
      FRedate(NewObject<TRedateSettings>(nullptr)),
      FRaw(NewObject<TRawSettings>(nullptr)),
      FUsers(NewObject<TkvUsers>(QStringLiteral("Users"), this)),
      FOptions(NewObject<TOptions>(nullptr)),
      FCollections(NewObject<TImageCollections>(QStringLiteral("Collections"), this))
{
}

// Frees the parts in the reverse of the order in which the constructor made them, from the
// collections back to the images.
TImageRecordModel::~TImageRecordModel()
{
    Free(FCollections);
    Free(FOptions);
    Free(FUsers);
    for (TPersistent* part : std::initializer_list<TPersistent*>{FRaw, FRedate, FRename, FResize, FSave}) Free(part);
    Free(FImages);
}

// Encodes a new bitmap, on which nothing is drawn, as a JPEG in memory, so the samples need no
// picture files on disk.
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

// Fills one record with values that differ from field to field, such as "u1" to "u5", so that two
// fields swapped in storage would show. Image lists, collections and details all use it.
void FillImageItem(TImageItem& Item)
{
    Item.SetName(QStringLiteral("beach"));
    Item.SetImageName(QStringLiteral("On the beach"));
    Item.ImageDescription()->SetList({QStringLiteral("sea"), QStringLiteral("sand \u00e9")});
    Item.FileName = QStringLiteral("/photos/2006/beach.jpg");
    // The .5 here and the .25 of the photo date below are exact in binary floating point, so
    // rounding cannot blur a comparison after reading back.
    Item.FileStamp = 38782.5;
    // 3000000000 is above the signed 32-bit maximum of 2147483647 but fits in 32 unsigned bits, so
    // a size passed through a signed type would come back wrong.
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
    // A negative serial checks that the sign survives storage.
    Item.SetMediumSerial(-123456);
    Item.EmbedsWav = true;
    // This is a real, decodable JPEG, so EnumThumbnail in Ask has a picture to work on until
    // damage reaches it.
    Item.ThumbStream = SampleJpeg(16, 12);
}

// Gives the save, resize, rename, redate, raw, user and option parts content of their own,
// including nested objects such as colour settings and string lists, so that damage can land in
// any of them.
void FillSettings(TImageRecordModel& Model)
{
    TSaveSettings* save = Model.SaveSettings();
    save->JPGSaveQuality = 75;
    save->JPGProgressive = true;
    save->JPGKeepExif = false;
    save->JPGKeepIPTC = false;
    save->JPGFileSized = true;
    save->JPGMaxFileSize = 3000000000u;
    save->UseICM = true;
    save->ICMSettings()->SourceICSFile = QStringLiteral("/icc/in.icc");
    save->ICMSettings()->TargetICSFile = QStringLiteral("/icc/out.icc");
    save->ICMSettings()->Intent = iiAbsolute;
    save->ICMSettings()->WBCompensation = false;
    save->ICMSettings()->NoTransForm = true;
    save->ICMSettings()->Precalculation = pcLowRes;
    save->ICMSettings()->InputFormat = ifCMYK8;
    save->ICMSettings()->OutputFormat = ifRGB8;
    save->ICMSettings()->AutoInputProfile = false;
    save->SetFileName(QStringLiteral("/out/%FileName.png"));
    save->OutputFormat = QStringLiteral(".PNG");
    save->AllowOverwrite = true;
    save->TifCompression = tcZLib;

    TResizeSettings* resize = Model.Resize();
    resize->Width = 1024;
    resize->Height = 0;
    resize->WidthDisplayUnit = suCm;
    resize->HeightDisplayUnit = suInch;
    resize->Resolution = 72.5;
    resize->ResolutionDisplayUnit = suCm;
    resize->Proportional = false;
    resize->ProportionalSetting = rsHeight;
    resize->EnlargeSmallImages = false;
    resize->MaintainRatio = true;
    resize->Interpolated = true;
    resize->Filter = ifMitchell;
    resize->Format = ifGray256;

    TRenameSettings* rename = Model.Rename();
    rename->Mask = QStringLiteral("%Date_%Counter");
    rename->Unique = true;
    rename->SetNumberOffset(100);
    rename->NumberLength = 4;

    TRedateSettings* redate = Model.Redate();
    redate->ChangeFileDate = false;
    redate->ChangeExifDate = false;
    redate->FileDate = 38000;
    redate->FileTime = 0.25;
    redate->FileTimeAlso = false;
    redate->FileDateAsExif = false;
    redate->ExifChangeStyle = csSingle;
    redate->ExifDateTime = 38000.75;
    // The shifts have mixed signs, and -70 minutes goes beyond a whole hour, so storage must keep
    // such a value as it is rather than fold it into the hours.
    redate->ExifShiftDays = -3;
    redate->ExifShiftHours = 5;
    redate->ExifShiftMinutes = -70;
    redate->ExifShiftSeconds = 59;

    TRawSettings* raw = Model.Raw();
    raw->AhdInterpolation = false;
    raw->QuickInterpolation = true;
    raw->HalfSize = true;
    raw->AutoWB = false;
    raw->CustomWB = false;
    // 0.45 has no exact binary form, unlike the 1.5, 1.25, 0.5 and 2.0 below, so a text form must
    // carry enough digits to give the same float back.
    raw->Gamma = 0.45f;
    raw->Brightness = 1.5f;
    raw->RedScale = 1.25f;
    raw->GreenScale = 0.5f;
    raw->BlueScale = 2.0f;
    raw->ICMSettings()->Intent = iiSaturation;
    raw->ColorBalance()->SetLevel(alcGreen, -20);
    raw->AfterBrightness = 12;
    raw->UseLevels = true;
    raw->LevelsColors()->SetLevel(alcBlue, 40);
    raw->LevelsValue = 3;
    raw->ReduceColorBleeding = true;
    raw->ColorBleedingValue = 10;
    raw->ColorBleedingColor = 0x00FF00;

    TkvUser* admin = Model.Users()->Add();
    admin->SetGUID(AdministratorGUID);
    admin->UserName = QStringLiteral("Admin");
    admin->FullUserName = QStringLiteral("Administrator");
    admin->Authorization()->AllowAll();
    TkvUser* guest = Model.Users()->Add();
    guest->UserName = QStringLiteral("guest");
    // The Argon2id hash of "password" (a fixed salt, so that the sample's bytes stay the same).
    guest->SetUserPassword(
        QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$+2UbppoRyxX9IFkTLP5xKw$Mb9cq9r3btJqRFEmUkj1hMNzSL5hAuIFqe4KixsGN8U"));
    guest->SetDefaultShare(QStringLiteral("/srv/photos"));
    // 250 lies between two steps: Ask accepts just multiples of 100 from 0 to 400, so the rights
    // class has to bring this value onto one of them.
    guest->Authorization()->Image()->SetLevel(250);
    guest->Authorization()->User()->SetLevel(0);

    TOptions* options = Model.GetOptions();
    options->ThumbSize = 240;
    options->SlideShowCaptionsFont()->Style = {fsItalic, fsUnderline};
    options->SlideShowCaptionsFont()->SetSize(14);
    options->CollectionBackColor = clBtnFace;
    options->PersonalNotes()->SetList({QStringLiteral("note \u00e9")});
    options->FavoriteFolders()->SetList({QStringLiteral("/photos"), QStringLiteral("/scans")});
    options->ICSPrinterSettings()->Intent = iiRelative;
    options->SMTPServerName = QStringLiteral("mail.example.org");
    // Inverting the present value makes it differ from a new object's, whichever default that has,
    // so a lost setting can be noticed.
    options->UseReadAhead = !options->UseReadAhead;
    options->ThumbBorderColor = TColor(0x123456);
}

// Builds a tree three levels deep, "Trip", then "Day 1", then "Empty", with records on the first
// two levels and none on the third. Beside it stand an entry that leads up to the parent and a
// browsed collection without records, so the tree walks meet filled, empty and special nodes.
void FillCollections(TImageCollections& Collections)
{
    TImageCollection* trip = Collections.Add();
    trip->CollectionName = QStringLiteral("Trip \u00e9");
    trip->CollectionSource = QStringLiteral("/photos/trip");
    trip->CollectionDescription()->SetList({QStringLiteral("first line"), QStringLiteral("second")});
    trip->SetFromCatalog(true);
    trip->ViewStyle = vsReport;
    trip->LastUsedTemplate = QStringLiteral("/templates/web");
    trip->LastUsedTargetDir = QStringLiteral("/out");
    trip->LastUsedFTPDir = QStringLiteral("/pub");
    trip->IsStatic = true;
    trip->LastSort = csPhotoDate;
    trip->LastSortOrder = stDescending;
    trip->UDF1 = QStringLiteral("c1");
    trip->UDF5 = QStringLiteral("c5");
    trip->Remark = QStringLiteral("remark");
    FillImageItem(*trip->Items()->Add());
    trip->Items()->Add()->FileName = QStringLiteral("/photos/trip/b.png");
    TImageCollection* day = trip->SubFolders()->Add();
    day->CollectionName = QStringLiteral("Day 1");
    day->Items()->Add()->FileName = QStringLiteral("/photos/trip/day1/c.jpg");
    day->SubFolders()->Add()->CollectionName = QStringLiteral("Empty");
    TImageCollection* up = trip->SubFolders()->Add();
    up->CollectionName = QStringLiteral("Up (..)");
    up->UpToParentEntry = true;
    up->SetFromExplorer(true);
    // The lock is set after the items and subfolders are in, so building the sample does not
    // depend on what a locked collection lets through.
    trip->SetLocked(true);
    TImageCollection* browsed = Collections.Add();
    browsed->SetFromExplorer(true);
    browsed->CollectionSource = QStringLiteral("/scans");
    browsed->SubFolders()->GalleryName = QStringLiteral("gallery");
}

namespace {

// The content for TImageRecordModel: one loose record, all the settings and the collection trees.
// ExerciseImageModelInput hands it to CheckModelRead.
void Fill(TImageRecordModel& Model)
{
    FillImageItem(*Model.Images()->Add());
    FillSettings(Model);
    FillCollections(*Model.Collections());
}

// Every record of the collections' trees.
void ForEachRecord(TImageCollections& Collections, const std::function<void(TImageItem&)>& Do)
{
    // Visits a collection's own records before those of its subfolders; the recursion ends where a
    // SubFolders list is empty.
    for (int c = 0; c < Collections.Count(); ++c) {
        TImageCollection* collection = Collections.Items(c);
        for (int i = 0; i < collection->Items()->Count(); ++i) Do(*collection->Items()->Items(i));
        ForEachRecord(*collection->SubFolders(), Do);
    }
}

// A schedule starting at 0 is not written (a float 0 never is) and so reads back with the start a new
// schedule gets, today: records are made anew when a model is read.
void Settle(TImageRecordModel& Model)
{
    // Records live in two places, the loose Images list and the collection trees, and both need
    // the same start moment put in.
    for (int i = 0; i < Model.Images()->Count(); ++i)
        if (TSchedule* s = Model.Images()->Items(i)->Schedule(); s->StartMoment == 0) s->StartMoment = ScheduleToday();
    ForEachRecord(*Model.Collections(), [](TImageItem& Item) {
        if (Item.Schedule()->StartMoment == 0) Item.Schedule()->StartMoment = ScheduleToday();
    });
}

// What any tree of collections read must answer (the stream reader's caps bound its depth).
void AskCollections(TImageCollections& Collections)
{
    // Checks each collection of this level, then calls itself for the subfolders. The queries
    // whose results are dropped are there to be run on damaged data, not for their answers.
    for (int c = 0; c < Collections.Count(); ++c) {
        TImageCollection* collection = Collections.Items(c);
        const int total = collection->TotalImages();
        // The total may exceed the collection's own images but not fall below them, and the
        // subcollections counted may be fewer than the SubFolders entries but not more.
        if (total < collection->Images() || collection->SubCollections() > collection->SubFolders()->Count())
            ReportFault("a collection counts fewer images than it holds", {});
        if (total > 0 && !collection->HasImages(true)) ReportFault("a collection with images says it has none", {});
        (void)collection->TopCollection();
        (void)collection->FindHotItem();
        (void)collection->EntryString();
        (void)Collections.UniqueCollectionName(collection, QStringLiteral("Collection"));
        // Just a null result is a fault. A damaged file can repeat a GUID, and then the search may
        // rightly stop at another collection.
        if (Collections.FindCollection(collection->GUID()) == nullptr) ReportFault("a collection cannot be found by its GUID", {});
        TStringList hits;
        (void)collection->SearchTitle(QStringLiteral("a"), &hits, false, nullptr);
        for (int i = 0; i < collection->Items()->Count(); ++i) {
            TImageItem* item = collection->Items()->Items(i);
            if (item->ImageCollection() != collection) ReportFault("an item is not in its own collection", {});
            TImageItem* found = collection->FindFileName(item->FileName, item->MediumType(), item->MediumName(),
                                                         item->MediumSerial(), true, false);
            // With the same file at indexes 2 and 5, a search for item 5 may give item 2, but a
            // search for item 2 must not give item 5. So an earlier hit passes, while a later one
            // or none is a fault.
            if (!found || found->Index() > item->Index()) ReportFault("an item is not found by its file name", {});
        }
        // Sorting waits until the item loop is done, because that loop goes by index and compares
        // Index() values.
        collection->ReSort();
        AskCollections(*collection->SubFolders());
    }
}


// What any record read must answer.
void Ask(TImageRecordModel& Model)
{
    // Puts each loose record through its thumbnail, hint texts and file comparison, then checks
    // the users' rights, the options and the resize values, and ends with the collection trees.
    for (int i = 0; i < Model.Images()->Count(); ++i) {
        TImageItem* item = Model.Images()->Items(i);
        TDibGraphic bitmap;
        item->EnumThumbnail(&bitmap);
        (void)item->GetHintText();
        (void)item->StatusBarHintText();
        (void)item->IsSameFileAs(Model.Images()->Items(0));
        // The copy starts as an empty record, so an equal thumbnail afterwards can only have come
        // through Assign.
        TOwnedPtr<TImageItem> copy(NewObject<TImageItem>(nullptr));
        copy->Assign(item);
        if (copy->ThumbStream != item->ThumbStream) ReportFault("a copied item's thumbnail differs", {});
    }
    for (int i = 0; i < Model.Users()->Count(); ++i) {
        TUserAuthorization* rights = Model.Users()->Items(i)->Authorization();
        for (TAuthorizationItem* set : {rights->Catalog(), rights->User(), rights->Image()}) {
            const int level = set->Level();
            // A level must be 0, 100, 200, 300 or 400, and Read() must be true from 100 up. A
            // level of 0 with Read() true, or any level of 250, is a fault.
            if (level % 100 != 0 || level < 0 || level > 400 || set->Read() != (level >= 100)) ReportFault("a rights level out of its steps", {});
        }
    }
    (void)Model.GetOptions()->ParseMask(Model.GetOptions()->SaveAsFileMask);
    (void)Model.GetOptions()->SlideShowCaptionsFont()->ToQFont();
    // A nonsense size or resolution read from a damaged file gives a conversion error, never a crash.
    try {
        (void)Model.Resize()->WidthDisplayValue();
        (void)Model.Resize()->HeightDisplayValue();
        (void)Model.Resize()->ResolutionDisplayValue();
    } catch (const EConvertError&) {
    }
    AskCollections(*Model.Collections());
}

// ---- Caption and watermark sets ----

template <class TModel>
QByteArray SampleModelBytes(const std::function<void(TModel&)>& Fill, bool Compressed)
{
    TOwnedPtr<TModel> model(NewObject<TModel>());
    // Fill is the parameter here; it hides the function of the same name above, so each model type
    // gets its own content.
    Fill(*model);
    TModelStream stream;
    model->ToStream(stream, Compressed);
    return stream.data();
}

// Lowered pixel limits while a read set draws: a damaged file may ask for a huge caption, which must then
// fail with the limit's error.
class TDrawLimits {
public:
    // Keeps the limits in force before anything changes, so the destructor can put them back. The
    // limits are shared state, so the object must be a named local that lives as long as the
    // drawing does.
    TDrawLimits() : FSaved(ImageReadLimits())
    {
        // Starting from a copy of the saved limits leaves the others as they were; only the pixel
        // count changes, to 4000000, which is a picture of 2000 by 2000.
        TImageReadLimits limits = FSaved;
        limits.MaxPixels = 4000000;
        SetImageReadLimits(limits);
    }
    // Restoring in the destructor also covers the case where an exception leaves the drawing
    // function.
    ~TDrawLimits() { SetImageReadLimits(FSaved); }

private:
    TImageReadLimits FSaved;
};

// The picture every read set is drawn onto.
std::unique_ptr<TDibGraphic> DrawingGround()
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(64, 48, ifTrueColor, nullptr, 72, 72);
    // The gradient stays within a byte: red reaches 4 * 63 = 252 and green 5 * 47 = 235, so
    // neither cast wraps around.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) g->SetRGB(x, y, MakeRgb(uint8_t(4 * x), uint8_t(5 * y), 90));
    return g;
}

// Drawing may change pixels but must keep the 64 by 48 size that DrawingGround gave the picture.
// Input only goes into the report; the callers here pass it empty.
void CheckDrawn(const TDibGraphic& Drawn, QByteArrayView Input)
{
    if (Drawn.Width() != 64 || Drawn.Height() != 48) ReportFault("drawing changed the picture's size", Input.toByteArray());
}

void FillCaptionSet(TImageCaptionModel& Model)
{
    TImageCaption* c = Model.Captions()->Add();
    // The text has both a comma and a line break, two characters that a text form of the model has
    // to carry without splitting the value.
    c->CaptionText()->SetText(QStringLiteral("Fuzz, caption\r\nsecond line"));
    c->Outlined = true;
    c->CaptionsBorder = bsRounded;
    c->CaptionsColor = clNavy;
    c->Rotation = 30;
}

// Draws the captions read, one after another, onto a single picture, so each is laid over the
// result of those before it.
void AskCaptionSet(TImageCaptionModel& Model)
{
    const TDrawLimits limits;
    auto picture = DrawingGround();
    // At most eight captions are drawn, so that a damaged file with a long list does not make the
    // run slow.
    for (int i = 0; i < std::min(Model.Captions()->Count(), 8); ++i) {
        TImageCaption* c = Model.Captions()->Items(i);
        (void)c->Description();
        // The try stands inside the loop, so a caption that is refused does not keep the following
        // ones from being drawn.
        try {
            c->AddCaption(picture.get());
        } catch (const Exception&) {
            // a caption past the lowered limits, or a rotation the image library refuses
        }
        // Runs after a refused caption too, since a draw that fails halfway must not leave the
        // picture with another size.
        CheckDrawn(*picture, {});
    }
}

// Encodes a small single-colour picture as PNG in memory, giving the watermark resource real image
// data that matches its ".png" extension.
QByteArray SamplePng()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 180, 20));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Makes one watermark with its picture stored in the model itself, so that applying it needs no
// outside file.
void FillWatermarkSet(TImageWatermarkModel& Model)
{
    TImageWatermark* w = Model.Watermarks()->Add();
    w->Resource()->SetResourceName(QStringLiteral("logo"));
    w->Resource()->SetExtension(QStringLiteral(".png"));
    w->Resource()->SetData(SamplePng());
    w->SetOpacity(100);
    w->RelativeSizes = true;
}

// Works like AskCaptionSet: lowered limits, one shared picture, at most eight entries, and a size
// check after each draw, whether or not it failed.
void AskWatermarkSet(TImageWatermarkModel& Model)
{
    const TDrawLimits limits;
    auto picture = DrawingGround();
    for (int i = 0; i < std::min(Model.Watermarks()->Count(), 8); ++i) {
        TImageWatermark* w = Model.Watermarks()->Items(i);
        // Both ends are allowed, so 256 passes and 257 is a fault. The check comes before drawing,
        // so that a bad value is reported even when the draw then throws.
        if (w->Opacity() < 0 || w->Opacity() > 256) ReportFault("an opacity out of 0..256", {});
        try {
            w->ApplyTo(picture.get());
        } catch (const Exception&) {
            // a picture or size past the lowered limits
        }
        CheckDrawn(*picture, {});
    }
}

}  // namespace

// ---- Slide shows ----

void FillSlideShow(TSlideShowModel& Model)
{
    // Fills the timeline with a slide, an audio comment, a title and a music entry. The slide and
    // the comment carry the same group tag, so the sample holds a linked pair as well as loose
    // entries.
    TTimeLine* line = Model.TimeLine();
    TTimeLineItem* slide = line->Add();
    slide->Duration = 3000;
    slide->GroupTag = QStringLiteral("{G}");
    slide->SlideItem()->FileName = QStringLiteral("/pics/a.jpg");
    slide->SlideItem()->PictureStream = SampleJpeg(8, 6);
    slide->SlideItem()->CaptionList()->Add()->CaptionText()->SetText(QStringLiteral("caption"));
    TTimeLineItem* comment = line->Add();
    comment->ItemType = ttAudioComment;
    comment->Duration = 1000;
    comment->GroupTag = QStringLiteral("{G}");
    // The length 44 must be given, because the text holds zero bytes and QByteArray would
    // otherwise stop at the first one. The literal is split before "data" since the hex escape
    // would otherwise take in the letters "da" as further digits.
    QByteArray wave("RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00"
                    "\x01\x00\x08\x00" "data\x08\x00\x00\x00", 44);
    // Eight sample bytes follow the 44 of the header, which makes a sound stream of 52 bytes.
    comment->SoundItem()->SoundStream = wave + QByteArray(8, '\x80');
    TTimeLineItem* title = line->Add();
    title->ItemType = ttTitle;
    title->StartPoint = 2500;
    title->Duration = 4000;
    line->Add()->ItemType = ttMusic;
    Model.SlideShowItems()->Add()->CaptionsType = ctAll;
    Model.Music()->AddFile(QStringLiteral("/music/none.mp3"));
}

// What a read show must answer: its queries, its playable copy, its items' captions, pictures and play times.
void AskSlideShow(TSlideShowModel& Model)
{
    // Queries up to 16 entries first, then makes the playable copy and compares it with the
    // original, and last moves the play position.
    TTimeLine* line = Model.TimeLine();
    (void)line->Duration();
    for (int i = 0; i < std::min(line->Count(), 16); ++i) {
        TTimeLineItem* item = line->Items(i);
        (void)item->Caption();
        (void)item->SoundItem()->PlayTime();
        (void)line->FindNextItem(ttAllTypes, item);
        (void)line->FindConcurrentItem(ttPictureTypes, item);
        TDibGraphic picture;
        item->SlideItem()->ENumGraphic(&picture);
    }
    // PrepareTo writes into a separate timeline, so the original is still there to compare with.
    TTimeLine prepared;
    line->PrepareTo(&prepared);
    if (prepared.CountTypes(ttSoundTypes) != line->CountTypes(ttSoundTypes)) ReportFault("the playable copy lost sounds", {});
    // The lengths are compared only if the copy has pictures; for a show without them a different
    // length is not counted as a fault.
    if (prepared.HasTypes(ttPictureTypes) && prepared.Duration() != line->Duration())
        ReportFault("the playable copy changed the show's length", {});
    // Goes to the middle and then back to the start, so the position is moved both forwards and
    // backwards.
    line->SetPosition(line->Duration() / 2);
    line->SetPosition(0);
}

// ---- Image details ----

void FillDetailSet(TImageDetailModel& Model)
{
    TImageDetail* detail = Model.Details()->Add();
    detail->DetailName = QStringLiteral("Harbour");
    FillImageItem(*detail->ImageItem());
    // The value has one comma inside quotes and one outside, so the IPTCListValues call in
    // AskDetailSet meets both kinds.
    detail->IPTCTags()->AddIPTCValue(QStringLiteral("Keywords"), QStringLiteral("\"Smith, John\",sea"));
    detail->IPTCTags()->AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent"));
    detail->XMP()->Add(QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    detail->MetaSchema()->Add(QStringLiteral("dc:title"));
    // The second detail has nothing but a name, so reading and asking also meet empty tag, XMP and
    // schema lists.
    Model.Details()->Add()->DetailName = QStringLiteral("empty");
}

// What a read detail set must answer: its tags applied to a list and to a record, its names listed.
void AskDetailSet(TImageDetailModel& Model)
{
    for (int i = 0; i < std::min(Model.Details()->Count(), 8); ++i) {
        TImageDetail* detail = Model.Details()->Items(i);
        TIPTCTags applied;
        // The tags read are applied to a list that starts empty, and that list is then used for
        // the mapping to and from a record below.
        applied.UpdateIPTCValuesFromTags(detail->IPTCTags(), true);
        applied.ReadEmptyIPTCSet();
        // After ReadEmptyIPTCSet the list must hold at least 32 rows, whatever tags the file
        // brought; more are fine, as the file may add its own.
        if (applied.Count() < 32) ReportFault("the empty IPTC set lost rows", {});
        TStringList names;
        detail->IPTCTags()->TagsToList(&names, false);
        TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
        record->Assign(detail->ImageItem());
        // The tags go into the record first and then from the record back into the same list, so
        // both directions run on the values read.
        record->MapFromIPTC(&applied, true);
        record->MapToIPTC(&applied, false);
        // A damaged file may hold a long tag list, so only the first 64 values are split.
        for (int k = 0; k < std::min(detail->IPTCTags()->Count(), 64); ++k)
            (void)IPTCListValues(detail->IPTCTags()->Items(k)->IPTCTagValue);
    }
}

// ---- Frame libraries and effect lists ----

BRS_PUBLISHED(TEffectListModel, prop("Effects", &Self::Effects, &Self::SetEffects))

TEffectListModel::TEffectListModel(TComponent* Owner)
    : TXOMModel(Owner), FEffects(NewObject<TEffectObjects>(QStringLiteral("Effects"), this))
{
}

TEffectListModel::~TEffectListModel() { Free(FEffects); }

namespace {

// Makes one design with two layers, the first with an accent layer and textures, the second filled
// by an effect and cut by a mask, and then a second design without layers.
void FillFrameLibrary(TFrameDesignModel& Model)
{
    Model.Categories()->Add(QStringLiteral("Divers"));
    Model.Categories()->Add(QStringLiteral("Classic"));
    TFrameDesign* design = Model.FrameDesigns()->Add();
    design->FrameName = QStringLiteral("Gallery");
    design->Category = QStringLiteral("Divers");
    TFramer* outer = design->AddFramer();
    outer->FrameSize = 4;
    // The top differs from the general size of 4, so a reader that mixed up the two sizes would
    // show.
    outer->FrameSizeTop = 9;
    outer->DropShadow = true;
    outer->UseAccentFramer = true;
    outer->AccentFramer()->FrameColor = ImageMatchingColor;
    outer->AccentFramer()->FrameTextureStream = SampleJpeg(4, 3);
    outer->AccentFramer()->FrameTextureExt = QStringLiteral(".jpg");
    TBitmap texture;
    texture.SetPixelFormat(pf24bit);
    texture.SetSize(3, 2);
    outer->FrameTexture()->SetGraphic(&texture);
    TFramer* inner = design->AddFramer();
    inner->FrameFillStyle = ffsEffect;
    inner->Effect()->SetEffect(efSephia);
    inner->Effect()->EffectValue = 120;
    inner->CustomMaskStream = SampleJpeg(2, 2);
    // Capitals here, against the lower-case ".jpg" above, let LoadGraphicStream meet both
    // spellings of the extension.
    inner->CustomMaskExt = QStringLiteral(".JPG");
    design->Captions()->Add()->CaptionText()->SetText(QStringLiteral("Title"));
    Model.FrameDesigns()->Add()->FramingMethod = fmRatio;
}

// What a read library must answer: its layers' descriptions and colours, their stored images, its pictures
// packed, its designs reset.
void AskFrameLibrary(TFrameDesignModel& Model)
{
    // Eight designs with eight layers each bound the work at 64 layers, however many the file
    // lists.
    for (int i = 0; i < std::min(Model.FrameDesigns()->Count(), 8); ++i) {
        TFrameDesign* design = Model.FrameDesigns()->Items(i);
        for (int k = 0; k < std::min(design->Framers()->Count(), 8); ++k) {
            TFramer* framer = design->Framers()->Items(k);
            (void)framer->Description();
            (void)framer->UsesSmartColor();
            // One picture takes both loads, so the mask is loaded over whatever the texture load
            // left in it.
            TDibGraphic picture;
            TBaseFramer::LoadGraphicStream(framer->FrameTextureStream, &picture, framer->FrameTextureExt);
            TBaseFramer::LoadGraphicStream(framer->CustomMaskStream, &picture, framer->CustomMaskExt);
            (void)EffectIntValue(*framer->Effect());
        }
        // Packing and resetting come after the layer loop, because they may change the design and
        // the queries above are meant for the data as read.
        design->PackPictureStreams();
        ResetFrameDesign(design);
    }
}

// Uses a different kind of step each time, so that resize settings, a frame design, property tags
// and a plain value all appear in the sample.
void FillEffectList(TEffectListModel& Model)
{
    TEffectObject* resize = Model.Effects()->Add();
    resize->SetEffect(efResize);
    resize->ResizeSettings()->Width = 800;
    TEffectObject* sharpen = Model.Effects()->Add();
    sharpen->SetEffect(efSharpen);
    // 300 does not fit in a byte, so this step can bring the 0 to 255 clamp checked in
    // AskEffectList into play.
    sharpen->EffectValue = 300;
    TEffectObject* frame = Model.Effects()->Add();
    frame->SetEffect(efFrame);
    frame->EffectFrameDesign()->AddFramer()->FrameSize = 3;
    TEffectObject* properties = Model.Effects()->Add();
    properties->SetEffect(efIPTC);
    properties->Properties()->IPTCTags()->AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent"));
    TEffectObject* canvas = Model.Effects()->Add();
    canvas->SetEffect(efCanvasSize);
    canvas->Color = clBlue;
    canvas->WindDirection = wdNE;
}

// What a read list must answer: the values its operations would get, its searches, its steps reset.
void AskEffectList(TEffectListModel& Model)
{
    TEffectObjects* list = Model.Effects();
    (void)list->NeedsLoading();
    (void)list->FindEffect(efFrame);
    for (int i = 0; i < std::min(list->Count(), 16); ++i) {
        TEffectObject* e = list->Items(i);
        // The byte form must equal the int form held to 0..255: an int value of 300 has to give
        // 255, and -5 has to give 0.
        if (EffectByteValue(*e) != std::clamp(EffectIntValue(*e), 0, 255)) ReportFault("a byte value out of range", {});
        (void)EffectFiniteValue(*e);
        (void)e->EffectName();
        // The reset is the last thing done to a step, so the values above are taken as they were
        // read.
        ResetEffect(e);
    }
}

}  // namespace

QByteArray SampleFrameLibrary(bool Compressed) { return SampleModelBytes<TFrameDesignModel>(FillFrameLibrary, Compressed); }

QByteArray SampleEffectList(bool Compressed) { return SampleModelBytes<TEffectListModel>(FillEffectList, Compressed); }

// Fills a model that has just been made: two galleries, a template with a resource and scripts,
// and a top-level collection.
void FillImageModel(TImageModel& Model)
{
    Model.ModelName = QStringLiteral("trip");
    // Relies on a new model already having a gallery at index 0; nothing here adds it.
    TImageGallery* main = Model.Galleries()->Items(0);
    FillCollections(*main->Collections());
    TImageGallery* second = Model.Galleries()->Add();
    second->GalleryName = QStringLiteral("second");
    second->Collections()->Add()->Items()->Add()->FileName = QStringLiteral("/p/x.jpg");
    THTMLTemplate* t = Model.HTMLTemplates()->Add();
    t->TemplateName = QStringLiteral("web");
    t->PasseParToutWidth = 7;
    t->SetTemplateCols(3);
    t->Resources()->New()->SetResourceName(QStringLiteral("folder"));
    // The reference and the resource name "folder" differ in case only, so the FolderResource call
    // in AskImageModel meets that difference.
    t->FolderRes = QStringLiteral("FOLDER");
    t->BatchEffects()->Add()->SetEffect(efResize);
    t->PreScript()->Add(QStringLiteral("begin end."));
    // No previews: they are most of a template's bytes, and a small input fuzzes better.
    t->Thumb()->SetGraphic(nullptr);
    Model.HTMLTemplate()->Thumb()->SetGraphic(nullptr);
    // An older top-level collection.
    Model.Collections()->Add()->Items()->Add()->FileName = QStringLiteral("/old/a.jpg");
}

// Runs the searches with fixed names that a damaged model may or may not hold; finding nothing is
// no fault.
void AskImageModel(TImageModel& Model)
{
    (void)Model.FilledGalleries();
    (void)Model.FindItem(QString(), QString(), QStringLiteral("I"));
    (void)Model.FindFileName(QStringLiteral("/p/x.jpg"), mtFixed, QString(), 0);
    for (int g = 0; g < std::min(Model.Galleries()->Count(), 8); ++g) {
        TImageGallery* gallery = Model.Galleries()->Items(g);
        (void)Model.UniqueGalleryName(gallery);
        (void)gallery->FilledCollections();
        (void)gallery->FindHotItem();
    }
    // The images of all galleries are gathered in a collection that belongs to this function,
    // apart from the model's own.
    TOwnedPtr<TImageCollection> all(NewObject<TImageCollection>(nullptr));
    Model.EnumAllImages(all.get());
    // Asks the model's own template and the first of the list; an empty list gives null here,
    // which the loop skips.
    for (THTMLTemplate* t : {Model.HTMLTemplate(), Model.HTMLTemplates()->Count() ? Model.HTMLTemplates()->Items(0) : nullptr}) {
        if (!t) continue;
        const int count = t->PatternCount();
        // The width is widened before multiplying: 100000 by 100000 is 10000000000, which would
        // overflow a 32-bit int. The count cannot be negative or exceed the number of pixels.
        if (count < 0 || count > int64_t(t->Pattern()->Width()) * t->Pattern()->Height()) ReportFault("pattern count", {});
        (void)t->XYValue(0, 0);
        (void)t->ResizeSettings();
        (void)t->FolderResource();
        (void)t->InprintResource();
        (void)t->ThumbBackResource();
        (void)t->Tag();
    }
}

// Prepare sets the root folder and tag before any file is added, and the local paths that follow
// all lie under that root.
void FillUploadState(TFTPFileModel& Model)
{
    Model.Prepare(QStringLiteral("/site/"), QStringLiteral("tag"));
    Model.FTPItems()->FTPRoot = QStringLiteral("/www");
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = QStringLiteral("/src/a.jpg");
    image->FileSize = 1234;
    image->FileStamp = 39000.5;
    Model.AddFile(QStringLiteral("/site/g/a.htm"), nullptr, nullptr, image.get(), false, QStringLiteral("640x480"),
                  QStringLiteral("100x75"));
    // The same local name again, now without an image record and with empty size texts, so the
    // sample covers a repeated file and the values that SettleUploadState deals with.
    Model.AddFile(QStringLiteral("/site/g/a.htm"), nullptr, nullptr, nullptr, true, QString(), QString());
    Model.Add(QStringLiteral("/site/index.htm"));
    Model.Add(QStringLiteral("/site/") + QLatin1String(UploadStateFileName));
}

// An empty size text is not stored, and an entry read anew starts with "0x0": put that where reading back puts it.
void SettleUploadState(TFTPFileModel& Model)
{
    for (int i = 0; i < Model.FTPItems()->Count(); ++i) {
        TFTPFileItem* e = Model.FTPItems()->Items(i);
        // Pointers to the two fields let one loop change both in place.
        for (QString* text : {&e->ImageItemDimensions, &e->ThumbItemDimensions})
            if (text->isEmpty()) *text = QStringLiteral("0x0");
    }
}

// Every look-up answers as a walk of the list in order would.
void AskUploadState(TFTPFileModel& Model)
{
    // Compares the look-ups with a plain walk for up to 64 entries, then sorts the list, checks
    // its order and removes an entry.
    TFTPFileItems* items = Model.FTPItems();
    const int count = std::min(items->Count(), 64);
    // Last chooses between the first and the last match. If entries 1 and 4 share a local name,
    // FindLocalFileName must give 1 and FindFile must give 4.
    const auto walk = [&](auto&& Matches, bool Last) -> TFTPFileItem* {
        TFTPFileItem* found = nullptr;
        for (int i = 0; i < items->Count(); ++i)
            if (Matches(items->Items(i))) {
                found = items->Items(i);
                if (!Last) break;
            }
        return found;
    };
    for (int i = 0; i < count; ++i) {
        const TFTPFileItem* e = items->Items(i);
        const QString local = e->LocalFileName(), remote = e->FTPFileName(), source = e->ImageItemFileName();
        // Remote names are compared without regard to case, local and source names exactly. An
        // empty name is looked up like any other, so both sides must agree on it too.
        if (items->FindLocalFileName(local) != walk([&](auto* x) { return x->LocalFileName() == local; }, false) ||
            Model.FindFile(local) != walk([&](auto* x) { return x->LocalFileName() == local; }, true) ||
            items->FindFTPFileName(remote) !=
                walk([&](auto* x) { return x->FTPFileName().compare(remote, Qt::CaseInsensitive) == 0; }, false) ||
            items->FindImageItemFileName(source) != walk([&](auto* x) { return x->ImageItemFileName() == source; }, false))
            ReportFault("an upload look-up differs from the walk", {});
        (void)items->HasChanged(e);
        (void)e->SortLength();
    }
    (void)items->FindLocalGUID(count ? items->Items(0)->ImageItemGUID() : QString());
    // Sorting waits until the look-ups are done, because it changes the order on which first and
    // last match depend.
    items->SortByLocation();
    // Each entry is compared with the one before it; equal lengths may stand side by side, only a
    // drop is a fault.
    for (int i = 1; i < items->Count(); ++i)
        if (items->Items(i - 1)->SortLength() > items->Items(i)->SortLength()) ReportFault("upload entries out of order", {});
    // Removing comes last as it shortens the list, and only if there is an entry to name.
    if (count) Model.Remove(items->Items(0)->LocalFileName());
}

// The input as a template file: a failed load leaves the template as it was.
void CheckTemplateFile(const QByteArray& Bytes)
{
    // The loader takes a file name, so the bytes have to go through a temporary file. If none can
    // be opened, this check is left out.
    QTemporaryFile file;
    if (!file.open()) return;
    file.write(Bytes);
    // The loader opens the file by its name, so bytes still held in the write buffer would be
    // missing from what it reads.
    file.flush();
    TOwnedPtr<THTMLTemplate> t(NewObject<THTMLTemplate>(nullptr));
    t->Thumb()->SetGraphic(nullptr);
    // The text is taken after the preview is removed and before loading, so any difference found
    // later comes from the load.
    const QString before = t->AsString();
    if (!LoadTemplateFromFile(file.fileName(), t.get())) {
        if (t->AsString() != before) ReportFault("a failed template load changed the template", Bytes);
        return;
    }
    (void)t->Tag();
}

// A template's preview and pattern are written only while they hold a picture, and a template read anew
// starts with the shipped ones: an emptied picture comes back as a new template's (the pattern at the
// template's size).
void SettleImageModel(TImageModel& Model)
{
    std::vector<THTMLTemplate*> templates{Model.HTMLTemplate()};
    for (int i = 0; i < Model.HTMLTemplates()->Count(); ++i) templates.push_back(Model.HTMLTemplates()->Items(i));
    for (THTMLTemplate* t : templates) {
        // A preview counts as missing without a graphic or with an empty one; the pattern below
        // counts as missing only without a graphic.
        const bool noThumb = !t->Thumb()->Graphic() || t->Thumb()->Graphic()->Empty();
        const bool noPattern = !t->Pattern()->Graphic();
        if (!noThumb && !noPattern) continue;
        TOwnedPtr<THTMLTemplate> fresh(NewObject<THTMLTemplate>(nullptr));
        // Columns and rows are set before the pattern is taken from the new template, since the
        // pattern has to match them.
        fresh->SetTemplateCols(t->TemplateCols());
        fresh->SetTemplateRows(t->TemplateRows());
        if (noThumb) t->SetThumb(fresh->Thumb());
        if (noPattern) t->SetPattern(fresh->Pattern());
    }
}

QByteArray SampleUploadState(bool Compressed) { return SampleModelBytes<TFTPFileModel>(FillUploadState, Compressed); }

QByteArray SampleImageModel(bool Compressed) { return SampleModelBytes<TImageModel>(FillImageModel, Compressed); }

// Gives the sample's text form as UTF-8, the encoding that CheckImageModelText decodes.
QByteArray SampleImageModelText()
{
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>());
    FillImageModel(*model);
    QString text;
    model->AsString(text);
    return text.toUtf8();
}

// Clipboard text: read into a filled model when it looks like an image model's text form.
void CheckImageModelText(const QByteArray& Bytes)
{
    // Damaged bytes may be invalid UTF-8; fromUtf8 puts replacement characters in their place, so
    // there is text to test in any case.
    const QString text = QString::fromUtf8(Bytes);
    if (!IsImageModelText(text)) return;
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>());
    // The model is filled beforehand, so that a failed paste has content it could damage.
    FillImageModel(*model);
    // Set before FromString, so that the limit of 1048576 already holds when the text is read.
    model->MaxStreamSize = 1 << 20;
    const QByteArray before = WriteComponentToBytes(*model);
    try {
        model->FromString(text);
    } catch (const Exception&) {
        // A paste that throws must leave the model's bytes exactly as they were before it.
        if (WriteComponentToBytes(*model) != before) ReportFault("a failed paste changed the model", Bytes);
        return;
    }
    // Settling comes before the first writing. Otherwise an emptied picture would come back
    // filled, and the two texts below would differ without a real fault.
    SettleImageModel(*model);
    QString again;
    model->AsString(again);
    // This stands outside the try: text that the model has just written is expected to read back,
    // so an error here is not swallowed.
    model->FromString(again);
    QString third;
    model->AsString(third);
    // Compares the second writing with the first, not with the pasted text, which may be damaged
    // and still readable.
    if (third != again) ReportFault("pasted text does not read back the same", Bytes);
    AskImageModel(*model);
}

// Offers the same bytes to every reader, whatever they were made from, so each model type also
// meets data that belongs to another.
void ExerciseImageModelInput(QByteArrayView Data)
{
    const QByteArray bytes = Data.toByteArray();
    CheckImageModelText(bytes);
    CheckTemplateFile(bytes);
    // Nothing in the input tells which form it has, so both are tried.
    for (const bool compressed : {false, true}) {
        // Only the types with values that come back changed pass a settle function as the last
        // argument: the image model, the record model and the upload state.
        CheckModelRead<TImageModel>(bytes, compressed, FillImageModel, AskImageModel, SettleImageModel);
        CheckModelRead<TImageRecordModel>(bytes, compressed, Fill, Ask, Settle);
        CheckModelRead<TImageCaptionModel>(bytes, compressed, FillCaptionSet, AskCaptionSet);
        CheckModelRead<TImageWatermarkModel>(bytes, compressed, FillWatermarkSet, AskWatermarkSet);
        CheckModelRead<TSlideShowModel>(bytes, compressed, FillSlideShow, AskSlideShow);
        CheckModelRead<TImageDetailModel>(bytes, compressed, FillDetailSet, AskDetailSet);
        CheckModelRead<TFrameDesignModel>(bytes, compressed, FillFrameLibrary, AskFrameLibrary);
        CheckModelRead<TEffectListModel>(bytes, compressed, FillEffectList, AskEffectList);
        CheckModelRead<TFTPFileModel>(bytes, compressed, FillUploadState, AskUploadState, SettleUploadState);
    }
}

QByteArray SampleCaptionSet(bool Compressed) { return SampleModelBytes<TImageCaptionModel>(FillCaptionSet, Compressed); }

QByteArray SampleDetailSet(bool Compressed) { return SampleModelBytes<TImageDetailModel>(FillDetailSet, Compressed); }

QByteArray SampleSlideShow(bool Compressed) { return SampleModelBytes<TSlideShowModel>(FillSlideShow, Compressed); }

QByteArray SampleWatermarkSet(bool Compressed)
{
    return SampleModelBytes<TImageWatermarkModel>(FillWatermarkSet, Compressed);
}

}  // namespace brs::sample
