// The image record: its stored form, copies, identity, expiry and hint texts.
#include "ImageModelSample.h"
#include "ModelTestSupport.h"

#include "foundation/base/Extended80.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/helpers/omPublic_Text.h"

#include <QBuffer>
#include <QFile>
#include <thread>
#include <vector>

namespace brs::test {

using sample::FillImageItem;
using sample::SampleJpeg;
using sample::TImageRecordModel;

namespace {

// The day for which DefaultRecordBytes describes a new record. Tests that compare with those bytes
// set the clock to it before they make the record.
const TDateTime Monday = RecordBytesDay;

TOwnedPtr<TImageItem> NewItem() { return TOwnedPtr<TImageItem>(NewObject<TImageItem>(nullptr)); }

void FixIdentities(TImageItem& Item) { FixRecordIdentities(Item); }

// Writes a real file and returns its path. The QFile closes when the function returns, so the
// bytes are on disk before a caller reads the size or stamp. EXPECT is used because ASSERT cannot
// return from a function with a result.
QString MakeFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes)
{
    const QString path = Dir.filePath(Name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return path;
}

}  // namespace

// ---- Stored form -----------------------------------------------------------------------------------------

TEST_F(ModelTest, DefaultRecordWritesTheDeclaredPropertiesAndBothBinaryProperties)
{
    // The clock comes before the record, since the schedule's defaults, which are among the
    // compared bytes, depend on the day the record is made.
    SetScheduleClock([] { return Monday; });
    auto item = NewItem();
    FixIdentities(*item);
    TBytes e;
    DefaultRecordBytes(e, "");
    EXPECT_EQ(Written(*item).toHex(' '), e.Data.toHex(' '));
}

// A record's schedule and empty bitmap are made when first asked for: the schedule still has the defaults of
// the day the record was made, and threads asking at the same moment all get the one object.
TEST_F(ModelTest, ScheduleAndBitmapMadeOnFirstUseKeepTheRecordsDayAndIdentity)
{
    SetScheduleClock([] { return Monday; });
    auto item = NewItem();
    // Moves the clock on by three days before the first use of the schedule. If the schedule took
    // its day at that moment, its bytes would differ from the expected ones.
    SetScheduleClock([] { return Monday + 3; });
    FixIdentities(*item);
    TBytes e;
    DefaultRecordBytes(e, "");
    EXPECT_EQ(Written(*item).toHex(' '), e.Data.toHex(' '));

    // Made after the clock was moved, so this record's own day is Monday + 3, which the check of
    // StartMoment below relies on.
    auto fresh = NewItem();
    // Sized before the threads start, and each thread writes only the slot of its own index, so
    // the vectors need no lock and are not reallocated.
    std::vector<TSchedule*> schedules(8);
    std::vector<TDibGraphic*> bitmaps(8);
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < schedules.size(); ++i)
            threads.emplace_back([&, i] {
                schedules[i] = fresh->Schedule();
                bitmaps[i] = fresh->Graphic();
            });
        // All threads must have ended before the slots are read, and a std::thread that is
        // destroyed without a join would end the program.
        for (std::thread& t : threads) t.join();
    }
    for (size_t i = 0; i < schedules.size(); ++i) {
        // If two threads had each made a schedule, at least one slot would differ from the object
        // the record holds now.
        EXPECT_EQ(schedules[i], fresh->Schedule());
        EXPECT_EQ(bitmaps[i], fresh->Graphic());
    }
    EXPECT_DOUBLE_EQ(fresh->Schedule()->StartMoment, Monday + 3);
    ASSERT_NE(fresh->Graphic(), nullptr);
    EXPECT_TRUE(fresh->Graphic()->IsEmpty());

    // Replacing or handing on a bitmap never asked for gives an empty one.
    auto other = NewItem();
    // The former bitmap passes to the caller, who owns it from here. Even for a record that had
    // not made one yet, the result is an empty bitmap and not null, so callers need no null check.
    const std::unique_ptr<TDibGraphic> old = other->ReplaceGraphic(nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->IsEmpty());
    auto target = NewItem();
    // Gives the target a bitmap of 4 x 4, so that finding it empty afterwards shows that the move
    // replaced it.
    target->Graphic()->NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
    NewItem()->MoveGraphicTo(*target);
    ASSERT_NE(target->Graphic(), nullptr);
    EXPECT_TRUE(target->Graphic()->IsEmpty());
}

TEST_F(ModelTest, RecordWithEveryFieldSetReadsBackEqualFromAModelFile)
{
    const QString file = Scratch.filePath(QStringLiteral("images.brs"));
    for (const bool compressed : {false, true}) {
        TOwnedPtr<TImageRecordModel> saved(NewObject<TImageRecordModel>());
        // The first record has every field set and the second little more than a file name, so
        // both set values and defaults pass through the file.
        FillImageItem(*saved->Images()->Add());
        saved->Images()->Add()->FileName = QStringLiteral("/photos/plain.png");
        saved->Save(file, compressed);

        TOwnedPtr<TImageRecordModel> loaded(NewObject<TImageRecordModel>());
        loaded->Load(file, compressed);
        ASSERT_EQ(loaded->Images()->Count(), 2);
        // Comparing the written bytes covers each stored property at once. A property missing from
        // the written form altogether would go unnoticed that way, so several fields are also
        // checked one by one below.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Written(*loaded->Images()->Items(i)).toHex(' '), Written(*saved->Images()->Items(i)).toHex(' '));
        TImageItem* a = loaded->Images()->Items(0);
        EXPECT_EQ(a->ThumbStream, saved->Images()->Items(0)->ThumbStream);
        // 3000000000 is above 2147483647, the largest signed 32-bit value, so it comes back right
        // only if the size is treated as unsigned throughout.
        EXPECT_EQ(a->FileSize, 3000000000u);
        EXPECT_EQ(a->MediumSerial(), -123456);
        EXPECT_EQ(a->Schedule()->WeekSched()->WeekDays, (TWeekDays{wdMo, wdFr}));
        EXPECT_EQ(a->ImageDescription()->Count(), 2);
        EXPECT_TRUE(a->HotItem());
        EXPECT_FALSE(loaded->Images()->Items(1)->HotItem());
        EXPECT_FALSE(loaded->Images()->Items(1)->HasThumb());
        // The second record stored its name as read: the file name without folder.
        EXPECT_EQ(loaded->Images()->Items(1)->GetImageName(), "plain.png");
    }
}

TEST_F(ModelTest, MiniThumbnailBytesAreSkippedAndWrittenBackEmpty)
{
    auto item = NewItem();
    FixIdentities(*item);
    const QByteArray thumb = SampleJpeg(8, 8);
    // A stored record as an older writer left it: a thumbnail and a mini thumbnail with bytes.
    TBytes stored;
    stored.Identity("", "I").Name("FileName").Str("/a.jpg");
    stored.Name("ThumbData").Binary(thumb).Name("MiniThumbData").Binary("mini bytes");
    // Ends the property list. ReadProperties reads names and values until it meets this mark.
    stored.Raw({vaNull});
    TReader reader(stored.Data);
    reader.ReadProperties(*item);
    EXPECT_EQ(item->ThumbStream, thumb);
    // The two binary properties come last in the written record, so comparing the end is enough:
    // the thumbnail unchanged, then the mini thumbnail with no bytes in it.
    EXPECT_TRUE(Written(*item).endsWith(TBytes().Name("ThumbData").Binary(thumb).Name("MiniThumbData").Binary({}).Data));
}

// ---- Fields --------------------------------------------------------------------------------------------

TEST_F(ModelTest, ImageNameFallsBackToTheFileNameWithoutFolder)
{
    // A stored name wins. Otherwise the part after the last slash is used, so "/photos/" gives an
    // empty name and "b.png" is returned whole.
    const struct {
        const char* FileName;
        const char* Stored;
        const char* Read;
    } cases[] = {
        {"/photos/a.jpg", "", "a.jpg"},
        {"/photos/a.jpg", "Holiday", "Holiday"},
        {"", "", ""},
        {"b.png", "", "b.png"},
        {"/photos/", "", ""},
    };
    for (const auto& c : cases) {
        auto item = NewItem();
        item->FileName = QString::fromUtf8(c.FileName);
        item->SetImageName(QString::fromUtf8(c.Stored));
        EXPECT_EQ(item->GetImageName(), QString::fromUtf8(c.Read)) << c.FileName << " / " << c.Stored;
    }
    auto item = NewItem();
    item->FileName = QStringLiteral("/photos/2006/a.jpg");
    EXPECT_EQ(item->FileNameOnly(), "a.jpg");
    // The folder keeps its closing slash, so path and name put together give the full file name
    // again.
    EXPECT_EQ(item->FileNamePath(), "/photos/2006/");
    // The width given for a record that has no thumbnail.
    EXPECT_EQ(item->ThumbWidth(), 120);
}

TEST_F(ModelTest, OneHotRecordPerList)
{
    sample::TImageRecords list;
    sample::TImageRecords other;
    for (int i = 0; i < 4; ++i) list.Add();
    other.Add()->SetHotItem(true);
    // Moves the mark up and down the list and sets record 3 twice: setting a record that is hot
    // already must leave it hot, not switch it off.
    const int order[] = {2, 0, 3, 3, 1};
    for (int hot : order) {
        list.Items(hot)->SetHotItem(true);
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Items(i)->HotItem(), i == hot) << hot << " " << i;
    }
    EXPECT_TRUE(other.Items(0)->HotItem());  // another list keeps its own
    // Record 1 was the last one marked. Clearing it must leave the list with no hot record,
    // without another one taking its place.
    list.Items(1)->SetHotItem(false);
    for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.Items(i)->HotItem());
}

TEST_F(ModelTest, SettingTheMediumClearsTheCachedHint)
{
    // A new record's medium is already fixed, so the first setter assigns the value the record
    // has. The hint must be cleared even then.
    const std::function<void(TImageItem&)> setters[] = {
        [](TImageItem& i) { i.SetMediumType(mtFixed); },
        [](TImageItem& i) { i.SetMediumName(QStringLiteral("DISC")); },
        [](TImageItem& i) { i.SetMediumSerial(7); },
    };
    for (const auto& set : setters) {
        auto item = NewItem();
        item->SetHintText(QStringLiteral("cached"));
        set(*item);
        EXPECT_TRUE(item->HintText().isEmpty());
    }
}

TEST_F(ModelTest, FileSizesFromFourGibibytesOnKeepTheLargestValue)
{
    // 4294967295 is the largest size stored exactly, and one byte more gives the same value.
    // Cutting to 32 bits would turn both 4294967296 and 1 << 40 into 0. Negative sizes become 0.
    const std::pair<int64_t, uint32_t> cases[] = {{0, 0},
                                                  {-5, 0},
                                                  {1536, 1536},
                                                  {4294967295LL, 4294967295u},
                                                  {4294967296LL, 4294967295u},
                                                  {int64_t(1) << 40, 4294967295u}};
    for (const auto& [bytes, stored] : cases) EXPECT_EQ(TImageItem::FileSizeOf(bytes), stored) << bytes;
}

// ---- Expiry ----------------------------------------------------------------------------------------------

TEST_F(ModelTest, CheckExpiredOnRealFiles)
{
    // "image bytes" is 11 bytes long, the size used in the table for a record that matches its
    // file.
    const QString path = MakeFile(Scratch, QStringLiteral("a.jpg"), "image bytes");
    const TDateTime stamp = FileStampGMT(path);
    // The first case matches the file in every fact, and each later one changes a single fact, so
    // a failure points at one condition. A StampShift of 1 is one day.
    const struct {
        const char* Case;
        bool Thumb;
        uint32_t Size;
        double StampShift;
        bool WasExpired;
        bool Expired;
    } cases[] = {
        {"all facts match", true, 11, 0, false, false},
        {"stamp changed", true, 11, 1, false, true},
        {"size 0", true, 0, 0, false, true},
        {"no thumbnail", false, 11, 0, false, true},
        {"never cleared", true, 11, 0, true, true},
    };
    for (const auto& c : cases) {
        auto item = NewItem();
        item->FileName = path;
        item->FileSize = c.Size;
        item->FileStamp = stamp + c.StampShift;
        // CheckExpired can set the flag but does not reset it: the last case matches the file in
        // all facts and still stays expired.
        item->Expired = c.WasExpired;
        if (c.Thumb) item->ThumbStream = "thumb";
        item->CheckExpired();
        EXPECT_EQ(item->Expired, c.Expired) << c.Case;
    }
}

TEST_F(ModelTest, MustUpdateThumbOnRealFiles)
{
    const QString path = MakeFile(Scratch, QStringLiteral("a.jpg"), "image bytes");
    const TDateTime stamp = FileStampGMT(path);
    // Only the address is used, to get a pointer that is not null. It does not point at a
    // TImageCollection, so it may be compared and passed on but must not be dereferenced.
    int collection = 0;  // stands for the owning collection
    // With the medium absent, only a missing thumbnail asks for an update, and an expired one is
    // kept. With it present, an expired flag, a missing thumbnail or size 0 is enough. A changed
    // stamp counts only in a collection that is not static.
    const struct {
        const char* Case;
        bool MediumLoaded;
        bool Thumb;
        bool Expired;
        uint32_t Size;
        double StampShift;
        int Collection;  // 0 none, 1 static, 2 not static
        bool Update;
    } cases[] = {
        {"medium absent, no thumbnail", false, false, false, 11, 0, 0, true},
        {"medium absent, expired", false, true, true, 0, 1, 2, false},
        {"expired", true, true, true, 11, 0, 0, true},
        {"no thumbnail", true, false, false, 11, 0, 0, true},
        {"up to date", true, true, false, 11, 0, 2, false},
        {"stamp changed, no collection", true, true, false, 11, 1, 0, false},
        {"stamp changed, static collection", true, true, false, 11, 1, 1, false},
        {"stamp changed, live collection", true, true, false, 11, 1, 2, true},
        {"size 0", true, true, false, 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        // The hooks refer to the case of the current round and to a local variable, so they are
        // set again for each case.
        TImageItemHooks& hooks = ImageItemHooks();
        hooks.MediumLoaded = [&](TImageItem&) { return c.MediumLoaded; };
        hooks.ImageCollection = [&](const TImageItem&) {
            return c.Collection ? reinterpret_cast<TImageCollection*>(&collection) : nullptr;
        };
        hooks.IsStaticCollection = [&](const TImageCollection*) { return c.Collection == 1; };
        auto item = NewItem();
        item->FileName = path;
        item->FileSize = c.Size;
        item->FileStamp = stamp + c.StampShift;
        item->Expired = c.Expired;
        if (c.Thumb) item->ThumbStream = "thumb";
        EXPECT_EQ(item->MustUpdateThumb(), c.Update) << c.Case;
    }
}

// ---- Identity and copies ---------------------------------------------------------------------------------

TEST_F(ModelTest, IsSameFileAsComparesTheMediumExactlyAndTheNameIgnoringCase)
{
    const struct {
        const char* Case;
        TMediumType Type;
        const char* Medium;
        int32_t Serial;
        const char* FileName;
        bool Same;
    } cases[] = {
        {"same", mtSwapable, "DISC", 42, "/media/A.JPG", true},
        {"name in other case", mtSwapable, "DISC", 42, "/media/a.jpg", true},
        {"other serial", mtSwapable, "DISC", 43, "/media/A.JPG", false},
        {"medium name in other case", mtSwapable, "disc", 42, "/media/A.JPG", false},
        {"other medium type", mtFixed, "DISC", 42, "/media/A.JPG", false},
        {"other file", mtSwapable, "DISC", 42, "/media/B.JPG", false},
    };
    // Each case after the first differs from this record in one respect, so it tests one part of
    // the comparison.
    auto base = NewItem();
    base->SetMediumType(mtSwapable);
    base->SetMediumName(QStringLiteral("DISC"));
    base->SetMediumSerial(42);
    base->FileName = QStringLiteral("/media/A.JPG");
    for (const auto& c : cases) {
        auto other = NewItem();
        other->SetMediumType(c.Type);
        other->SetMediumName(QString::fromLatin1(c.Medium));
        other->SetMediumSerial(c.Serial);
        other->FileName = QString::fromLatin1(c.FileName);
        EXPECT_EQ(base->IsSameFileAs(other.get()), c.Same) << c.Case;
        // Asked from the other side as well, since the answer must not depend on which record is
        // asked.
        EXPECT_EQ(other->IsSameFileAs(base.get()), c.Same) << c.Case;
    }
    EXPECT_FALSE(base->IsSameFileAs(nullptr));
}

TEST_F(ModelTest, AssignCopiesTheThumbnailNotTheBitmapAndOpensNoFile)
{
    int lookups = 0;
    // Takes the place of the look-up that would open the image file. While the saving flag is set
    // it counts nothing, because a copy made under that flag is to use the stored date, even an
    // undetermined one.
    ImageItemHooks().DeterminePhotoDate = [&](TImageItem& Item) {
        if (!ModelSaving()) ++lookups;  // a look-up outside the copy bracket would open the file
        return Item.CleanExifPhotoDate();
    };
    auto source = NewItem();
    FillImageItem(*source);
    source->SetPhotoDate(-1.0);  // not determined yet: a plain read would look it up
    // The source needs a bitmap of its own, or the empty bitmap of the copy below would prove
    // nothing.
    source->Graphic()->NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
    auto copy = NewItem();
    copy->Assign(source.get());
    EXPECT_EQ(lookups, 0);
    // Assign raises the flags for its own duration. If one stayed set, later reads of the photo
    // date would no longer look it up.
    EXPECT_FALSE(ModelSaving());
    EXPECT_FALSE(ModelLoading());
    EXPECT_EQ(copy->ThumbStream, source->ThumbStream);
    EXPECT_TRUE(copy->Graphic()->IsEmpty());
    // The copy has the same GUID as its source, so the two cannot be told apart by it.
    EXPECT_EQ(copy->GUID(), source->GUID());
    EXPECT_EQ(copy->FileName, source->FileName);
    EXPECT_EQ(copy->MediumSerial(), source->MediumSerial());
    EXPECT_EQ(copy->Schedule()->ScheduleType, stWeekly);
    EXPECT_EQ(copy->ImageDescription()->List(), source->ImageDescription()->List());

    // BaseAssign copies the fields in the same bracket, without the thumbnail.
    auto base = NewItem();
    base->BaseAssign(source.get(), true);
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(base->FileName, source->FileName);
    EXPECT_FALSE(base->HasThumb());
    (void)source->GetPhotoDate();
    // A plain read outside a copy does reach the hook. This shows that the zeros above come from
    // the bracket and not from a hook that is never called.
    EXPECT_EQ(lookups, 1);
}

TEST_F(ModelTest, ACopyOnAnotherThreadLeavesTheSaveFlagOfThisThreadAlone)
{
    auto source = NewItem();
    FillImageItem(*source);
    // Sets the flag seen by every thread, as during a save that is running while another thread
    // copies a record.
    SetModelSaving(true);
    std::thread reader([&] {
        auto copy = NewItem();
        copy->Assign(source.get());
        // Ending the copy must withdraw only the copy's own flag. Clearing the global one would
        // make the save behave as if it had finished.
        EXPECT_TRUE(ModelSaving());  // the global flag is still set
    });
    reader.join();
    EXPECT_TRUE(ModelSaving());
    SetModelSaving(false);
    // The global flag is off now, so the true values inside this thread can come only from its
    // bracket. After the thread has ended, nothing of it may remain visible here.
    std::thread other([&] {
        const TModelCopyBracket bracket;
        EXPECT_TRUE(ModelSaving());
        EXPECT_TRUE(ModelLoading());
    });
    other.join();
    EXPECT_FALSE(ModelSaving());
    EXPECT_FALSE(ModelLoading());
}

TEST_F(ModelTest, EnumThumbnailDecodesGoodBytesAndLeavesTheBitmapAloneOtherwise)
{
    const QByteArray good = SampleJpeg(16, 12);
    const struct {
        const char* Case;
        QByteArray Thumb;
        bool Decodes;
    } cases[] = {
        {"a JPEG file", good, true},
        {"empty", QByteArray(), false},
        {"garbage", QByteArray("not a JPEG at all"), false},
        {"cut JPEG header", good.left(20), false},
    };
    for (const auto& c : cases) {
        auto item = NewItem();
        item->ThumbStream = c.Thumb;
        TDibGraphic bitmap;
        // 3 x 5 differs from the thumbnail's 16 x 12 in both directions, so the size alone tells
        // whether the bitmap was replaced or left as it was.
        bitmap.NewImage(3, 5, ifTrueColor, nullptr, 0, 0);
        item->EnumThumbnail(&bitmap);
        EXPECT_EQ(bitmap.Width(), c.Decodes ? 16 : 3) << c.Case;
        EXPECT_EQ(bitmap.Height(), c.Decodes ? 12 : 5) << c.Case;
        // A null bitmap must be accepted for good and bad bytes alike. There is no result to
        // compare, so the check is that the call returns.
        item->EnumThumbnail(nullptr);
    }
}

// ---- Hint texts --------------------------------------------------------------------------------------------

TEST_F(ModelTest, HintTextsWithAndWithoutExifAndForAnAbsentMedium)
{
    auto item = NewItem();
    // The folder name contains markup, so missing escaping would show in the hint, and the path is
    // long enough to be shortened to 35 characters.
    item->FileName = QStringLiteral("/photos/holiday/2006/<b>very long folder name</b>/beach.jpg");
    item->FileSize = 1536;
    item->ImageSize = QStringLiteral("1600x1200");
    item->SetPhotoDate(38782.5);
    // The expected text uses the same function as the hint, so the test does not depend on how the
    // machine writes dates.
    const QString date = DateTimeToStr(38782.5);
    const QString shortName = ShortStringStyle(item->FileName, 35, false, QStringLiteral("..."));
    // Guards the test itself: if shortening had removed the markup, the escaping would no longer
    // be tested.
    ASSERT_TRUE(shortName.contains(QLatin1String("</b>")));
    // 1536 bytes are 1.5 times 1024, hence "1.5 KB". The first of the two breaks at the end closes
    // the Dimensions line and the second leaves an empty line before the EXIF part.
    const QString body = "Source<ind x=\"90\"><b>" + shortName.toHtmlEscaped() + "</b><br>Photo Date/Time<ind x=\"90\"><b>" +
                         date + "</b><br>Size<ind x=\"90\"><b>1.5 KB</b><br>Dimensions<ind x=\"90\"><b>1600x1200</b><br><br>";

    // Without EXIF data.
    EXPECT_EQ(item->GetHintText(), body + "<font color=\"#AA0000\"><i>No Exif info available</i></font>");
    // Cached while the medium is fixed.
    ImageItemHooks().ShortExif = [](TImageItem&) { return QStringLiteral("Canon <EOS> 1/60s"); };
    // The hook could deliver a summary by now, but the hint still says that there is none, so the
    // text came from the cache.
    EXPECT_EQ(item->GetHintText(), item->HintText());
    EXPECT_TRUE(item->HintText().contains(QLatin1String("No Exif")));
    // Built again on a removable medium (present), with the EXIF summary escaped.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return true; };
    // Changing the type clears the cached text, so the next call builds the hint anew and asks the
    // EXIF hook.
    item->SetMediumType(mtSwapable);
    EXPECT_EQ(item->GetHintText(), body + "<font color=\"#00AA00\"><b>Canon &lt;EOS&gt; 1/60s</b></font>");
    // The same facts on one line, with a colon after each label and a semicolon between parts. The
    // empty line before the EXIF part leaves an empty part here, hence the "; ;".
    EXPECT_EQ(item->StatusBarHintText(),
              "<p align=\"center\">Source: <b>" + shortName.toHtmlEscaped() + "</b>; Photo Date/Time: <b>" + date +
                  "</b>; Size: <b>1.5 KB</b>; Dimensions: <b>1600x1200</b>; ; <font color=\"#00AA00\"><b>Canon "
                  "&lt;EOS&gt; 1/60s</b></font></p>");

    // Size 0 and unknown dimensions leave their lines out.
    ResetImageItemHooks();
    // A fresh record, so its size is still 0. The hooks were reset just before, so the EXIF
    // summary is missing again as well.
    auto bare = NewItem();
    bare->FileName = QStringLiteral("/a.jpg");
    // Written with a capital X: this spelling must also be recognised as unknown dimensions.
    bare->ImageSize = QStringLiteral("0X0");
    bare->SetPhotoDate(38782.5);
    EXPECT_EQ(bare->GetHintText().toStdString(),
              ("Source<ind x=\"90\"><b>/a.jpg</b><br>Photo Date/Time<ind x=\"90\"><b>" + date +
               "</b><br><br><font color=\"#AA0000\"><i>No Exif info available</i></font>")
                  .toStdString());

    // An absent medium: the request to insert it, with its name escaped, never cached.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    // The record is still swapable from above, and setting the name clears the hint. The markup in
    // the name must come out escaped in the request.
    item->SetMediumName(QStringLiteral("<b>Disc</b>"));
    EXPECT_EQ(item->GetHintText(),
              "Disk or medium where this image is stored can not be accessed.<br><br>Please insert/attach medium or "
              "drive \"<font color=\"#FF0000\"><b>&lt;b&gt;Disc&lt;/b&gt;</b></font>\" first.");
    // Had the request been cached, it could still be shown after the medium is back.
    EXPECT_TRUE(item->HintText().isEmpty());
}

TEST_F(ModelTest, HintLabelsAreTranslated)
{
    UseTestLanguage();
    auto item = NewItem();
    item->FileName = QStringLiteral("/a.jpg");
    // Only the beginning and the end are compared, which covers one label from the first line and
    // the EXIF notice.
    const QString hint = item->GetHintText();
    EXPECT_TRUE(hint.startsWith(QLatin1String("SOURCE<ind"))) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QLatin1String("<i>NO EXIF</i></font>"))) << hint.toStdString();
}

}  // namespace brs::test
