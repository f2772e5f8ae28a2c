/*
 * Keeps a slide show as one time line plus two older lists, and writes it as a program that
 * carries its own data. The Add methods put new items or copies on the time line, with sounds and
 * still pictures stored as bytes inside them. Load fills the object, then Migrate moves what the
 * two lists hold onto the time line, so playing needs the time line alone. SaveAsSelfRunningExe
 * joins the player's bytes, the model stream and an eight-byte tail.
 */
#include "uSlideShow.h"

#include "foundation/system/omPublic_File.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

// The static sits inside the function so that it is built on first use, before anything can read
// it. An empty folder means the application's own.
QString& PlayerFolder()
{
    static QString folder;
    return folder;
}

// Shifting puts the low byte first on any host: 0x01020304 becomes 04 03 02 01.
void AppendLe32(QByteArray& Bytes, uint32_t Value)
{
    for (int i = 0; i < 4; ++i) Bytes.append(char((Value >> (8 * i)) & 0xFF));
}

}  // namespace

QString SlideShowPlayerFile()
{
    const QString folder = PlayerFolder().isEmpty() ? QCoreApplication::applicationDirPath() : PlayerFolder();
    return folder + QStringLiteral("/tools/slideshow/kvSlideShowPlayer.exe");
}

void SetSlideShowPlayerFolder(const QString& Folder) { PlayerFolder() = Folder; }

// Volume is published through SetVolumeStored, so a value set through the property is held to
// 0..100 as well: 120 becomes 100.
BRS_PUBLISHED(TSlideShowModel,
    prop("SlideShowItems", &Self::SlideShowItems, &Self::SetSlideShowItems),
    prop("TimeLine", &Self::TimeLine, &Self::SetTimeLine),
    prop("Loop", &Self::Loop, &Self::SetLoop).Default(false),
    prop("UseICM", &Self::UseICM).Default(true),
    prop("FastRAWLoading", &Self::FastRAWLoading).Default(true),
    prop("ManualSkip", &Self::ManualSkip).Default(false),
    prop("LoopMusic", &Self::LoopMusic).Default(false),
    prop("Music", &Self::Music, &Self::SetMusic),
    prop("BackgroundColor", &Self::BackgroundColor).Default(0),
    prop("Volume", &Self::Volume, &Self::SetVolumeStored).Default(50),
    prop("AllowPrintScreen", &Self::AllowPrintScreen).Default(true),
    prop("AutoRotateOnPrepare", &Self::AutoRotateOnPrepare).Default(false),
    prop("SlideWidth", &Self::SlideWidth).Default(800),
    prop("SlideHeight", &Self::SlideHeight).Default(600),
    prop("VisualTimeScale", &Self::VisualTimeScale).Default(1000))

TSlideShowModel::TSlideShowModel(TComponent* Owner)
    : TXOMModel(Owner),
      FSlideShowItems(NewObject<TSlideShowItems>(QStringLiteral("Slide Items"), this)),
      FTimeLine(NewObject<TTimeLine>(QStringLiteral("TimeLine"), this)),
      FMusic(NewObject<TSlideShowSoundFiles>(QStringLiteral("Music"), this))
{
}

TSlideShowModel::~TSlideShowModel()
{
    // Playing has to end before the time line is freed. The false keeps OnStop handlers from being
    // called on a model that is being destroyed.
    FTimeLine->Stop(false);
    Free(FMusic);
    Free(FTimeLine);
    Free(FSlideShowItems);
}

void TSlideShowModel::SetTimeLine(TTimeLine* Value)
{
    if (!Value || Value == FTimeLine) return;
    // The contents are copied and Value stays with the caller, so pointers to this model's time
    // line remain valid.
    FTimeLine->Assign(Value);
    FTimeLine->Loop = Value->Loop;
    FTimeLine->TimeCritical = Value->TimeCritical;
}

TTimeLineItem* TSlideShowModel::AddSlideShowItem(TImageItem* Image, TOptions* Options, bool Check)
{
    if (!Image || (Check && !QFileInfo::exists(Image->FileName))) return nullptr;
    TTimeLineItem* item = FTimeLine->AddSlideShowItem(Image, Options);
    SetModified(true);
    return item;
}

TTimeLineItem* TSlideShowModel::AddSoundItem(TTimeLineItem* Item)
{
    if (!Item) return nullptr;
    TTimeLineItem* copy = FTimeLine->Add();
    copy->Assign(Item);
    TSlideShowSoundFile* sound = copy->SoundItem();
    // Bytes already in the copy win over the file on disk. When the read fails, the copy is still
    // returned, with an empty stream.
    if (sound->SoundStream.isEmpty() && !sound->FileName.isEmpty() && QFileInfo::exists(sound->FileName))
        sound->LoadStreamFromFile();
    return copy;
}

TTimeLineItem* TSlideShowModel::AddSoundItemFromFile(const QString& FileName)
{
    TTimeLineItem* music = FTimeLine->AddMusicFile(FileName);
    // The fades are cleared before the copy is made, so the copy takes over the zeros. The first
    // item is only a stepping stone and is deleted; the caller gets the copy.
    music->SoundItem()->FadeInTime = 0;
    music->SoundItem()->FadeOutTime = 0;
    TTimeLineItem* stored = AddSoundItem(music);
    FTimeLine->DeleteItem(music);
    return stored;
}

TTimeLineItem* TSlideShowModel::AddStillImage(TTimeLineItem* Item, TGraphic* Graphic)
{
    if (!Item) return nullptr;
    TTimeLineItem* copy = FTimeLine->Add();
    copy->Assign(Item);
    copy->SlideItem()->CaptionList()->Clear();
    // For a null or empty graphic StoreGraphic returns early, and the copy keeps the picture bytes
    // it took from Item.
    copy->SlideItem()->StoreGraphic(Graphic, 0);
    return copy;
}

void TSlideShowModel::DeleteFileName(const QString& FileName)
{
    // One call removes one item, so a file that is on the time line twice needs a second call.
    if (TTimeLineItem* item = FTimeLine->FindFileName(FileName)) {
        FTimeLine->DeleteItem(item);
        SetModified(true);
    }
}

void TSlideShowModel::ENumSoundFileNames(TStrings* List) const
{
    if (!List) return;
    for (int i = 0; i < FTimeLine->Count(); ++i)
        if (FTimeLine->Items(i)->ItemType == ttMusic) List->Add(FTimeLine->Items(i)->SoundItem()->FileName);
}

void TSlideShowModel::Start(int64_t Position)
{
    if (FTimeLine->IsPlaying()) FTimeLine->Stop(false);
    FTimeLine->Start(Position);
}

void TSlideShowModel::Load(const QString& FileName, bool Compressed)
{
    TXOMModel::Load(FileName, Compressed);
    Migrate();
}

void TSlideShowModel::Migrate()
{
    static const QString lines[] = {QStringLiteral("%ImageName"), QStringLiteral("%ImageDescription"),
                                    QStringLiteral("%ImageEXIF")};
    // This loop runs before the slides are copied, so the time line receives slides whose captions
    // are already converted. Setting the type to ctNone afterwards marks a slide as done.
    for (int i = 0; i < FSlideShowItems->Count(); ++i) {
        TSlideShowItem* slide = FSlideShowItems->Items(i);
        if (slide->CaptionsType == ctNone) continue;
        TImageCaption* caption = slide->CaptionList()->Add();
        caption->SetCaptionsFont(slide->CaptionsFont());
        caption->CaptionsColor = slide->CaptionsColor;
        caption->CaptionsPosition = slide->CaptionsPosition;
        caption->CaptionsBorder = slide->CaptionsBorder;
        caption->CaptionsBorderWidth = 1;
        caption->CaptionsBorderColor = clNavy;
        caption->CaptionOffsetX = 10;
        caption->CaptionOffsetY = 10;
        caption->RelativeSizes = true;
        caption->RelativityHeight = PositionedScreenHeight();
        switch (slide->CaptionsType) {
        case ctCaption: caption->CaptionText()->Add(lines[0]); break;
        case ctDescription: caption->CaptionText()->Add(lines[1]); break;
        case ctCaptionDesc: caption->CaptionText()->Add(lines[0]); caption->CaptionText()->Add(lines[1]); break;
        case ctExif: caption->CaptionText()->Add(lines[2]); break;
        default: for (const QString& line : lines) caption->CaptionText()->Add(line); break;
        }
        slide->CaptionsType = ctNone;
        slide->ImageItem()->SetImageName(slide->Caption);
        slide->ImageItem()->SetImageDescription(slide->Description());
    }
    int64_t start = 0;
    for (int i = 0; i < FSlideShowItems->Count(); ++i) {
        TSlideShowItem* slide = FSlideShowItems->Items(i);
        TTimeLineItem* item = FTimeLine->Add();
        item->ItemType = ttSlide;
        item->SlideItem()->Assign(slide);
        item->SlideItem()->ShowTimeMs = 2000;
        // Slides follow one another: show times 2000, -5 and 3000 give starts 0, 2000 and 2000
        // with durations 2000, 0 and 3000. The sum is 64-bit so that it cannot wrap; a start
        // beyond 32 bits is stored as 0xFFFFFFFF.
        item->StartPoint = uint32_t(std::clamp<int64_t>(start, 0, 0xFFFFFFFFll));
        item->Duration = uint32_t(std::max(slide->ShowTimeMs, 0));
        start += std::max(slide->ShowTimeMs, 0);
    }
    // Music counts from 0 again, so it plays alongside the slides and not after them.
    start = 0;
    for (int i = 0; i < FMusic->Count(); ++i) {
        TTimeLineItem* item = FTimeLine->Add();
        item->ItemType = ttMusic;
        item->SoundItem()->Assign(FMusic->Items(i));
        const uint32_t length = item->SoundItem()->PlayTime();
        item->StartPoint = uint32_t(std::clamp<int64_t>(start, 0, 0xFFFFFFFFll));
        item->Duration = length;
        start += length;
    }
    // The lists are emptied because Migrate appends: a show saved and loaded again would otherwise
    // get the same slides and music twice.
    FSlideShowItems->Clear();
    FMusic->Clear();
}

bool TSlideShowModel::SaveAsSelfRunningExe(const QString& FileName, bool Compressed)
{
    QFile player(SlideShowPlayerFile());
    // A missing player is reported as false, while one that exists but cannot be opened throws.
    if (!player.exists()) {
        qCWarning(lcModel) << "no slide-show player at" << player.fileName() << "- the self-running show is not written";
        return false;
    }
    if (!player.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(player.fileName(), player.errorString()));
    const QByteArray program = player.readAll();
    if (int64_t(program.size()) > int64_t(0xFFFFFFFFu))
        throw EWriteError(QStringLiteral("The player is too large: %1").arg(player.fileName()));
    QBuffer model;
    model.open(QIODevice::ReadWrite);
    // The model is streamed into memory before the output is begun, so a failure here leaves
    // FileName as it was.
    ToStream(model, Compressed);
    QByteArray tail;
    // The tail has a fixed size, so it can be found from the file's end. A compressed show behind
    // a player of 1,000,000 bytes ends in 01 00 00 00 40 42 0F 00, and its model stream starts at
    // offset 1,000,000.
    AppendLe32(tail, Compressed ? 1 : 0);
    AppendLe32(tail, uint32_t(program.size()));
    WriteFileAtomically(FileName, [&](QIODevice& out) {
        for (const QByteArray* part : {&program, static_cast<const QByteArray*>(&model.data()), static_cast<const QByteArray*>(&tail)})
            if (out.write(*part) != part->size()) throw EWriteError(QStringLiteral("Stream write error"));
    });
    return true;
}

}  // namespace brs
