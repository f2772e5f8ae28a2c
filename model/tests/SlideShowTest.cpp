// Slide shows: the records' stored form and streams, volumes, play times, the sound list's merge, the
// model's migration of the older list form, filling a show, and the self-running show's layout.
#include "ModelTestSupport.h"
#include "WaveTestSupport.h"

#include "model/uSlideShow.h"

#include <QBuffer>

namespace brs::test {
namespace {

// Adds to the data model fixture what the self-running show needs: a player program in the scratch
// folder.
class SlideShowTest : public DataModelTest {
protected:
    void TearDown() override
    {
        // The player folder is global and would otherwise still point into this test's scratch
        // folder when the next test runs.
        SetSlideShowPlayerFolder(QString());
        DataModelTest::TearDown();
    }
    // A player program of Size bytes below a folder of its own.
    QString PlacePlayer(int Size)
    {
        // The folder must be set first, because SlideShowPlayerFile builds its path from it.
        SetSlideShowPlayerFolder(Scratch.filePath("program"));
        return Put(SlideShowPlayerFile(), Ramp(Size, 5));
    }
};

TEST_F(SlideShowTest, ANewSoundRecordWritesItsIdentityAndAnEmptySoundStream)
{
    TSlideShowSoundFile sound;
    sound.SetGUID(QStringLiteral("S"));
    TBytes e;
    e.Identity("", "S");
    // The sound data is written even when empty, while properties at their default, such as the
    // fade-out time, are left out.
    e.Name("SoundStreamData").Binary({});
    EXPECT_EQ(Written(sound).toHex(' '), e.Data.toHex(' '));

    sound.SoundStream = "abc";
    sound.FadeOutTime = 300;
    TBytes f;
    f.Identity("", "S");
    // 300 is too large for one signed byte, so it takes the 16-bit form: $012C, low byte first.
    f.Name("FadeOutTime").Raw({vaInt16, 0x2C, 0x01});
    f.Name("SoundStreamData").Binary("abc");
    EXPECT_EQ(Written(sound).toHex(' '), f.Data.toHex(' '));
}

// The slide's own properties after its image record (whose stored form the image-record tests pin): the
// empty caption list, the older form's font, and the picture, always written.
TEST_F(SlideShowTest, ANewSlideWritesItsCaptionListFontAndAnEmptyPicture)
{
    TSlideShowItem slide;
    slide.SetGUID(QStringLiteral("L"));
    TBytes head;
    head.Identity("", "L");
    // Just the property's name is expected, since the image record's own GUID is not set by this
    // test. The bytes between head and tail are not compared.
    head.Name("ImageItem.GUID");
    TBytes tail;
    tail.Name("ImageItem.MiniThumbData").Binary({});
    tail.Name("CaptionList").Raw({vaCollection, vaNull});
    tail.Name("CaptionsFont.Charset").Ident("DEFAULT_CHARSET");
    tail.Name("CaptionsFont.Color").Ident("clWhite");
    // The height is written although it is 0, so a reader gets the font complete.
    tail.Name("CaptionsFont.Height").Raw({vaInt8, 0});
    tail.Name("CaptionsFont.Name").Str("Arial");
    // A set is stored as the names of its members, each with a length byte in front; the zero
    // length ends it.
    tail.Name("CaptionsFont.Style").Raw({vaSet}).Short("fsBold").Raw({0});
    tail.Name("PictureStreamData").Binary({});
    const QByteArray written = Written(slide);
    EXPECT_EQ(written.left(head.Data.size()).toHex(' '), head.Data.toHex(' '));
    EXPECT_EQ(written.right(tail.Data.size()).toHex(' '), tail.Data.toHex(' '));

    // Values away from the defaults appear in the declared order, before the image record.
    slide.FileName = QStringLiteral("a.jpg");
    slide.Effect = 5;
    // Overlay leaves no property of its own in the stored start compared below. It shows later as
    // a Background of clNone.
    slide.SetOverlay(true);
    slide.PictureStream = "JPEG";
    TBytes set;
    set.Identity("", "L");
    set.Name("FileName").Str("a.jpg");
    set.Name("Effect").Raw({vaInt8, 5});
    set.Name("ImageItem.GUID");
    const QByteArray changed = Written(slide);
    // The expected start runs on to the name of the image record's GUID, so it fails if a changed
    // property is missing, out of order or joined by an unexpected one.
    EXPECT_EQ(changed.left(set.Data.size()).toHex(' '), set.Data.toHex(' '));
    EXPECT_TRUE(changed.contains(TBytes().Name("Background").Ident("clNone").Data));  // 0x1FFFFFFF
    EXPECT_TRUE(changed.endsWith(TBytes().Name("PictureStreamData").Binary("JPEG").Data));
}

TEST_F(SlideShowTest, VolumesAreClampedToAHundred)
{
    // Volumes are percentages from 0 to 100. Values outside are moved to the nearest end, not
    // refused, and the sound record and the whole show follow the same rule.
    const std::pair<int, int> cases[] = {{-5, 0}, {120, 100}, {0, 0}, {100, 100}, {37, 37}};
    for (const auto& [given, kept] : cases) {
        TSlideShowSoundFile sound;
        sound.SetVolume(given);
        EXPECT_EQ(sound.Volume(), kept) << given;
        TSlideShowModel model;
        model.SetVolume(given);
        EXPECT_EQ(model.Volume(), kept) << given;
    }
}

TEST_F(SlideShowTest, PlayTimeComesFromTheStreamTheFileOrIsZero)
{
    // 16000 data bytes last 2 s, so these waves run at 8000 bytes per second. The other play times
    // in this file follow from that: 4000 bytes are 500 ms.
    const QString file = Put(Scratch.filePath("music.wav"), CanonicalWave(Ramp(16000)));  // 2 s
    // A real stream wins over the file. A stream of 16 bytes counts as none, so the file is asked.
    // A longer stream that cannot be read gives 0 and does not fall back to the file, although the
    // file would play for 2 s.
    struct TCase {
        const char* Name;
        QByteArray Stream;
        QString File;
        uint32_t PlayTime;
    } cases[] = {
        {"stream", CanonicalWave(Ramp(4000)), file, 500},
        {"16 bytes: the file", QByteArray(16, 'x'), file, 2000},
        {"16 bytes, file missing", QByteArray(16, 'x'), Scratch.filePath("none.wav"), 0},
        {"unreadable stream", QByteArray(100, 'x'), file, 0},
        {"unreadable file", QByteArray(), Put(Scratch.filePath("bad.wav"), "bad"), 0},
        {"nothing", QByteArray(), QString(), 0},
    };
    for (const TCase& c : cases) {
        TSlideShowSoundFile sound;
        sound.SoundStream = c.Stream;
        sound.FileName = c.File;
        EXPECT_EQ(sound.PlayTime(), c.PlayTime) << c.Name;
    }
}

TEST_F(SlideShowTest, TheSoundListMergesItsFilesOrAnswersFalse)
{
    TSlideShowSoundFiles list;
    QStringList names{Put(Scratch.filePath("a.wav"), CanonicalWave(Ramp(10))),
                      Put(Scratch.filePath("b.wav"), CanonicalWave(Ramp(20)))};
    TStringList strings;
    for (const QString& n : names) strings.Add(n);
    list.ReadFromStrings(&strings);
    EXPECT_EQ(list.Count(), 2);
    // File names are found regardless of case, so the upper-case path leads to the second entry.
    EXPECT_EQ(list.FindFileName(names[1].toUpper()), list.Items(1));
    EXPECT_EQ(list.CommaText(), names.join(','));
    const QString target = Scratch.filePath("out.wav");
    EXPECT_TRUE(list.Merge(target));
    // The merged file has one 44-byte header followed by the 10 and 20 data bytes; the headers of
    // the parts are not copied along.
    EXPECT_EQ(Content(target).size(), 44 + 30);
    // This wave is made with a different format argument, and sounds of unlike format cannot be
    // joined.
    list.AddFile(Put(Scratch.filePath("c.wav"), CanonicalWave(Ramp(10), 2)));
    EXPECT_FALSE(list.Merge(target));
    // A refused merge must leave the earlier result in place, so the formats have to be checked
    // before the target is overwritten.
    EXPECT_EQ(Content(target).size(), 44 + 30);
}

TEST_F(SlideShowTest, AnOlderShowLoadsAsATimeLine)
{
    const QString file = Scratch.filePath("old.show");
    {
        TOwnedPtr<TSlideShowModel> old(NewObject<TSlideShowModel>());
        TSlideShowItem* first = old->SlideShowItems()->Add();
        first->FileName = QStringLiteral("/pics/a.jpg");
        first->ShowTimeMs = 3000;
        first->Caption = QStringLiteral("A caption");
        first->Description()->Add(QStringLiteral("Line one"));
        // The caption type decides what the migration builds: this slide shows caption and
        // description, while the second one keeps ctNone.
        first->CaptionsType = ctCaptionDesc;
        first->PictureStream = "jpeg bytes";
        TSlideShowItem* second = old->SlideShowItems()->Add();
        second->ShowTimeMs = 5000;
        // The named file does not exist, so the length of this sound can only come from its
        // stream.
        old->Music()->AddFile(QStringLiteral("/music/none.mp3"))->SoundStream = CanonicalWave(Ramp(8000));  // 1 s
        old->Music()->AddFile(QStringLiteral("/music/two.wav"))->SoundStream = CanonicalWave(Ramp(4000));
        old->Save(file, false);
    }
    TOwnedPtr<TSlideShowModel> model(NewObject<TSlideShowModel>());
    // Loading empties the two older lists and moves their entries to the time line, slides before
    // music.
    model->Load(file, false);
    EXPECT_EQ(model->SlideShowItems()->Count(), 0);
    EXPECT_EQ(model->Music()->Count(), 0);
    TTimeLine* line = model->TimeLine();
    ASSERT_EQ(line->Count(), 4);
    // Slides and music run side by side, and each kind counts from 0. The second slide starts when
    // the first ends, at 3000 ms, and the second sound at 1000 ms.
    struct TExpected {
        TTimelineItemType Type;
        uint32_t Start, Duration;
    } expected[] = {{ttSlide, 0, 3000}, {ttSlide, 3000, 5000}, {ttMusic, 0, 1000}, {ttMusic, 1000, 500}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(line->Items(i)->ItemType, expected[i].Type);
        EXPECT_EQ(line->Items(i)->StartPoint, expected[i].Start);
        EXPECT_EQ(line->Items(i)->Duration, expected[i].Duration);
        // The old show times of 3000 and 5000 now live in Duration, and the slide's own field
        // reads 2000 in both cases.
        if (expected[i].Type == ttSlide) EXPECT_EQ(line->Items(i)->SlideItem()->ShowTimeMs, 2000);
    }
    TSlideShowItem* slide = line->Items(0)->SlideItem();
    EXPECT_EQ(slide->PictureStream, QByteArray("jpeg bytes"));
    EXPECT_EQ(slide->CaptionsType, ctNone);
    ASSERT_EQ(slide->CaptionList()->Count(), 1);
    TImageCaption* caption = slide->CaptionList()->Items(0);
    EXPECT_EQ(caption->CaptionText()->Count(), 2);
    // The new caption holds placeholders instead of the old texts. Those texts move to the image
    // record, as the image name and description checked below, and the type goes back to ctNone.
    EXPECT_EQ(caption->CaptionText()->Get(0), "%ImageName");
    EXPECT_EQ(caption->CaptionText()->Get(1), "%ImageDescription");
    EXPECT_EQ(caption->CaptionsBorderColor, clNavy);
    EXPECT_EQ(caption->CaptionOffsetX, 10);
    EXPECT_EQ(slide->ImageItem()->GetImageName(), "A caption");
    EXPECT_EQ(slide->ImageItem()->ImageDescription()->Get(0), "Line one");
    EXPECT_EQ(line->Items(1)->SlideItem()->CaptionList()->Count(), 0);  // ctNone: no caption
    EXPECT_EQ(line->Items(2)->SoundItem()->SoundStream, CanonicalWave(Ramp(8000)));
}

TEST_F(SlideShowTest, TheSelfRunningShowIsPlayerModelFlagAndOffset)
{
    // The size is chosen for the offset check: 1000 is $3E8, which appears as e8030000 at the end
    // of the finished file.
    const QByteArray player = Content(PlacePlayer(1000));
    TSlideShowModel model;
    model.SlideWidth = 1024;
    const QString target = Scratch.filePath("show.run");
    struct TCase {
        // The last eight bytes are two 32-bit numbers, low byte first: 1 for a compressed model or
        // 0, then the offset where the model starts. A plain model begins with the signature TPF0,
        // a compressed one with the zlib header 7801.
        bool Compressed;
        QByteArray Tail;
        QByteArray ModelStart;
    } cases[] = {{false, QByteArray::fromHex("00000000e8030000"), "TPF0"},
                 {true, QByteArray::fromHex("01000000e8030000"), QByteArray::fromHex("7801")}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(model.SaveAsSelfRunningExe(target, c.Compressed));
        const QByteArray written = Content(target);
        EXPECT_EQ(written.left(1000), player);
        EXPECT_EQ(written.right(8).toHex(), c.Tail.toHex());
        EXPECT_EQ(written.mid(1000, c.ModelStart.size()).toHex(), c.ModelStart.toHex());
        // The model stream reads back.
        QByteArray stream = written.mid(1000, written.size() - 1008);
        // The buffer holds the model alone: 1000 player bytes are cut off in front and the 8
        // closing bytes behind, 1008 in total.
        QBuffer buffer(&stream);
        buffer.open(QIODevice::ReadWrite);
        TSlideShowModel back;
        back.FromStream(buffer, c.Compressed);
        EXPECT_EQ(back.SlideWidth, 1024);
    }
}

TEST_F(SlideShowTest, WithoutAPlayerNothingIsWritten)
{
    SetSlideShowPlayerFolder(Scratch.filePath("empty"));
    TSlideShowModel model;
    // The target exists beforehand, so the test can tell that a failed save neither truncates nor
    // replaces it.
    const QString target = Put(Scratch.filePath("show.run"), "the user's file");
    EXPECT_FALSE(model.SaveAsSelfRunningExe(target, false));
    EXPECT_EQ(Content(target), QByteArray("the user's file"));
    EXPECT_FALSE(model.SaveAsSelfRunningExe(Scratch.filePath("new.run"), true));
    EXPECT_FALSE(QFileInfo::exists(Scratch.filePath("new.run")));
}

TEST_F(SlideShowTest, FillingAShow)
{
    TSlideShowModel model;
    TOptions options;
    TImageItem image(nullptr);
    image.FileName = Scratch.filePath("a.jpg");
    EXPECT_EQ(model.AddSlideShowItem(&image, &options, true), nullptr);  // the file is missing
    EXPECT_EQ(model.AddSlideShowItem(nullptr, &options, false), nullptr);
    // A refused item, whether its file is missing or the image is null, must not mark the show as
    // changed.
    EXPECT_FALSE(model.Modified());
    Put(image.FileName, "image");
    ASSERT_NE(model.AddSlideShowItem(&image, &options, true), nullptr);
    EXPECT_TRUE(model.Modified());

    // A missing music file still gives one music item, with an empty stream.
    TTimeLineItem* missing = model.AddSoundItemFromFile(Scratch.filePath("none.wav"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->SoundItem()->SoundStream.isEmpty());
    const QByteArray wave = CanonicalWave(Ramp(8000));
    TTimeLineItem* music = model.AddSoundItemFromFile(Put(Scratch.filePath("m.wav"), wave));
    EXPECT_EQ(music->SoundItem()->SoundStream, wave);
    EXPECT_EQ(music->SoundItem()->FadeOutTime, 0u);
    // The duration is taken from the wave itself, 8000 bytes at 8000 per second.
    EXPECT_EQ(music->Duration, 1000u);
    // Both sounds count, including the one whose file is missing.
    EXPECT_EQ(model.TimeLine()->CountTypes(TypeBit(ttMusic)), 2);
    TStringList names;
    model.ENumSoundFileNames(&names);
    EXPECT_EQ(names.Count(), 2);

    // The flag is cleared so that the next two deletions can be told apart: one matches nothing
    // and leaves it clear, the other removes the slide and sets it.
    model.SetModified(false);
    model.DeleteFileName(Scratch.filePath("other.jpg"));
    EXPECT_FALSE(model.Modified());
    model.DeleteFileName(image.FileName.toUpper());  // names compare ignoring case
    // The slide is gone and the two sounds remain.
    EXPECT_EQ(model.TimeLine()->Count(), 2);
    EXPECT_TRUE(model.Modified());
}

TEST_F(SlideShowTest, AnAudioCommentJoinsItsSlideInAGroup)
{
    TTimeLine line;
    TImageItem image(nullptr);
    image.FileName = Put(Scratch.filePath("a.jpg"), "image");
    TOptions options;
    // The speed keeps the slide shorter than the 1.5 s comment; otherwise the lengthening checked
    // below would not show.
    options.SlideShowSpeed = 1;
    TTimeLineItem* slide = line.AddSlideShowItem(&image, &options);
    EXPECT_EQ(line.AddAudioCommentForItem(slide), nullptr);  // no comment yet
    // The comment is found by the image's base name, even with its extension in upper case. Its
    // record keeps the name without the folder and with a lower-case extension.
    Put(Scratch.filePath("a.WAV"), CanonicalWave(Ramp(12000)));  // 1.5 s
    TTimeLineItem* comment = line.AddAudioCommentForItem(slide);
    ASSERT_NE(comment, nullptr);
    EXPECT_FALSE(slide->GroupTag.isEmpty());
    // The shared tag is what ties the two items together, so it must be both equal and not empty.
    EXPECT_EQ(comment->GroupTag, slide->GroupTag);
    EXPECT_EQ(comment->SoundItem()->FileName, "a.wav");
    EXPECT_EQ(slide->Duration, 1500u);  // lengthened to the comment
    EXPECT_EQ(comment->Duration, 1500u);
}

// An emptied captions font name is written (an empty text takes the UTF-16 form) and reads back empty, not
// as the new slide's "Arial".
TEST_F(SlideShowTest, AnEmptiedCaptionsFontNameStaysEmpty)
{
    TSlideShowModel model;
    TSlideShowItem* slide = model.SlideShowItems()->Add();
    // The default is checked first: an empty name at the end proves something only if a new slide
    // starts with another one.
    ASSERT_EQ(slide->CaptionsFont()->Name, "Arial");
    slide->CaptionsFont()->Name = QString();
    TModelStream out;
    model.ToStream(out, false);
    QByteArray stream = out.data();
    // The parts are a length byte of 17, the name, the type byte $12 and a four-byte length of 0:
    // 1 + 17 + 1 + 4 = 23. The count is passed because the zero bytes would end the text early,
    // and the literal is split because the "C" would otherwise be read as part of the first
    // escape.
    EXPECT_TRUE(stream.contains(QByteArray("\x11" "CaptionsFont.Name" "\x12\x00\x00\x00\x00", 23)));
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadWrite);
    TSlideShowModel back;
    back.FromStream(buffer, false);
    ASSERT_EQ(back.SlideShowItems()->Count(), 1);
    // If the empty name were left out of the stream, the loaded slide would keep its initial
    // "Arial".
    EXPECT_EQ(back.SlideShowItems()->Items(0)->CaptionsFont()->Name, QString());
}

}  // namespace
}  // namespace brs::test
