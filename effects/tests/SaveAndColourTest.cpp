// Saving through the effect processor (conversion first, a failed save, the thumbnail and the reset stack),
// the colour-profile conversion (from the EXIF colour space's profile against ImageMagick, from an embedded
// profile in memory, a refused conversion, the lock) and the captions with their file macros.
#include "EffectTestSupport.h"

#include "transforms/tests/ICSTestProfiles.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "imaging/formats/png/EnPngGr.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <future>

namespace brs::test {

namespace {

class SaveAndColour : public EffectTest {
protected:
    // The test profiles ("srgb.icc", "adobe.icc", "damaged.icc" ...) in a folder of their own.
    QString Profile(const char* Name) const { return Profiles.Path(Name); }
    testing::TProfiles Profiles;
    // A chart: a 6 x 6 x 6 cube of colours on 36 x 6 pixels.
    static std::unique_ptr<TDibGraphic> Chart()
    {
        auto g = std::make_unique<TDibGraphic>();
        g->NewImage(36, 6, ifTrueColor, nullptr, 72, 72);
        for (int i = 0; i < 216; ++i)
            g->SetRGB(i % 36, i / 36, MakeRgb(uint8_t(i % 6 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i / 36 * 51)));
        return g;
    }
    // ImageMagick's conversion of the chart between two profiles (with black-point compensation), as RGB bytes.
    QByteArray Peer(const QString& From, const QString& To)
    {
        auto chart = Chart();
        QByteArray ppm("P6\n36 6\n255\n");
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 36; ++x) {
                const TRgb c = chart->GetRGB(x, y);
                ppm.append(char(c.Red)).append(char(c.Green)).append(char(c.Blue));
            }
        Put(Path("chart.ppm"), ppm);
        const QString convert = testing::Tool("convert");
        EXPECT_FALSE(convert.isEmpty()) << "ImageMagick is not installed";
        const testing::TToolResult r =
            testing::RunTool(convert, {Path("chart.ppm"), "-profile", From, "-intent", "Perceptual",
                                       "-black-point-compensation", "-profile", To, "-depth", "8", "rgb:-"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return r.Out;
    }
    static int WorstDifference(const TDibGraphic& Ours, const QByteArray& Theirs)
    {
        if (Theirs.size() != 216 * 3) return 256;
        int worst = 0;
        for (int i = 0; i < 216; ++i) {
            const TRgb c = Ours.GetRGB(i % 36, i / 36);
            const auto* p = reinterpret_cast<const uint8_t*>(Theirs.constData()) + 3 * i;
            worst = std::max({worst, std::abs(c.Red - p[0]), std::abs(c.Green - p[1]), std::abs(c.Blue - p[2])});
        }
        return worst;
    }
    TOwnedPtr<TICSSettings> Settings(const QString& Source, const QString& Target)
    {
        TOwnedPtr<TICSSettings> s(NewObject<TICSSettings>(nullptr));
        s->SourceICSFile = Source;
        s->TargetICSFile = Target;
        s->AutoInputProfile = true;
        s->Precalculation = pcNone;
        return s;
    }
    // Every file below the folder.
    static QStringList FilesBelow(const QString& Folder)
    {
        QStringList files;
        QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        files.sort();
        return files;
    }
};

}  // namespace

// With AutoInputProfile, no embedded profile and the EXIF colour space "sRGB", the conversion starts from
// the sRGB profile file, within one level of ImageMagick's; the profiles used are answered.
TEST_F(SaveAndColour, ExifColourSpaceSelectsTheSRGBProfile)
{
    sRGBICMFile = Profile("srgb.icc");
    const QString file = MakeTaggedJpeg(Path("photo.jpg"), 16, 16, {"-ColorSpace=1"});  // 1: "sRGB"
    auto item = RecordWith(*Chart(), file);
    // Without the EXIF choice the source would equal the target and nothing would happen.
    auto s = Settings(Profile("adobe.icc"), Profile("adobe.icc"));
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);
    QString source, target;
    p.EffectICSColors(item.get(), s.get(), source, target, false);
    EXPECT_EQ(source.toStdString(), Profile("srgb.icc").toStdString());
    EXPECT_EQ(target.toStdString(), Profile("adobe.icc").toStdString());
    EXPECT_LE(WorstDifference(*item->Graphic(), Peer(Profile("srgb.icc"), Profile("adobe.icc"))), 1);
    EXPECT_EQ(StepHints(p), QStringList{"Color Profile Conversion (ICC/ICM)"});
    EXPECT_EQ(events.Effects, 1);
    // Swapped: from the target back to the source named by the EXIF colour space.
    auto back = RecordWith(*Chart(), file);
    p.EffectICSColors(back.get(), s.get(), source, target, true);
    EXPECT_EQ(source.toStdString(), Profile("adobe.icc").toStdString());
    EXPECT_EQ(target.toStdString(), Profile("srgb.icc").toStdString());
    EXPECT_LE(WorstDifference(*back->Graphic(), Peer(Profile("adobe.icc"), Profile("srgb.icc"))), 1);
}

// An embedded profile is the source, passed in memory: no profile file is written anywhere.
TEST_F(SaveAndColour, EmbeddedProfileIsUsedWithoutAFile)
{
    const QString file = MakeTaggedJpeg(Path("embedded.jpg"), 16, 16, {"-icc_profile<=" + Profile("srgb.icc")});
    const QStringList before = FilesBelow(Scratch.path());
    auto item = RecordWith(*Chart(), file);
    auto s = Settings(Profile("adobe.icc"), Profile("adobe.icc"));
    TEffectProcessor p(nullptr, false);
    QString source, target;
    p.EffectICSColors(item.get(), s.get(), source, target, false);
    EXPECT_EQ(source, "Test sRGB");
    EXPECT_LE(WorstDifference(*item->Graphic(), Peer(Profile("srgb.icc"), Profile("adobe.icc"))), 1);
    QStringList expected = QStringList(before) << Path("chart.ppm");
    expected.sort();
    EXPECT_EQ(FilesBelow(Scratch.path()), expected);
    EXPECT_FALSE(QFileInfo::exists(ICMFolder));
}

// A conversion the colour engine refuses raises with its reason and leaves the pixels; the conversion runs
// under ColorConversionLock.
TEST_F(SaveAndColour, RefusedConversionRaisesAndRunsUnderTheLock)
{
    auto item = RecordWith(*Chart());
    auto before = CopyOf(item->Graphic());
    auto s = Settings(Profile("srgb.icc"), Profile("damaged.icc"));
    s->AutoInputProfile = false;
    TEffectProcessor p(nullptr, false);
    QString source, target;
    EXPECT_THROW(p.EffectICSColors(item.get(), s.get(), source, target, false), Exception);
    EXPECT_TRUE(SamePicture(*item->Graphic(), *before));

    int lockedElsewhere = 0;
    p.OnProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent*, uint8_t) {
            auto other = std::async(std::launch::async, [] {
                const bool free = ColorConversionLock().try_lock();
                if (free) ColorConversionLock().unlock();
                return free;
            });
            if (!other.get()) ++lockedElsewhere;
        },
        this);
    s->TargetICSFile = Profile("adobe.icc");
    p.EffectICSColors(item.get(), s.get(), source, target, false);
    EXPECT_GT(lockedElsewhere, 0);
    EXPECT_TRUE(ColorConversionLock().try_lock());
    ColorConversionLock().unlock();
}

// ---- Saving ----------------------------------------------------------------------------------------------

// A changed extension converts first: the record's FileName takes the output format's extension, also when
// the colour conversion raises.
TEST_F(SaveAndColour, ConvertLeavesTheNewExtension)
{
    TOwnedPtr<TSaveSettings> settings(NewObject<TSaveSettings>(nullptr));
    settings->OutputFormat = ".PNG";
    settings->SourceFileName = Path("source.jpg");
    settings->UseICM = true;
    settings->ICMSettings()->AutoInputProfile = false;
    settings->ICMSettings()->SourceICSFile = Profile("srgb.icc");
    settings->ICMSettings()->TargetICSFile = Profile("damaged.icc");
    auto item = RecordWith(*Chart(), Path("out/result.jpg"));
    TEffectProcessor p(nullptr, true);
    EXPECT_THROW(p.CommandConvert(item.get(), settings.get()), Exception);
    EXPECT_EQ(item->FileName, Path("out/result.PNG"));
    EXPECT_TRUE(p.UseUndo);
    EXPECT_FALSE(p.CanUndo());
    // A name without extension gets one.
    item->FileName = Path("plain");
    settings->UseICM = false;
    p.CommandConvert(item.get(), settings.get());
    EXPECT_EQ(item->FileName, Path("plain.PNG"));
}

// A successful save converts, writes, rebuilds the thumbnail at ThumbSize, empties the stack and fires
// OnAfterSave once; a failing save keeps the stack and fires nothing.
TEST_F(SaveAndColour, SaveSucceedsOrKeepsTheStack)
{
    TScriptedMessageDialogs dialogs;  // answers the read-only question with Escape: no
    TMessageDialogsScope scope(&dialogs);
    ModelOptions->ThumbSize = 100;
    auto picture = FormatPicture(ifTrueColor, 400, 300);
    const QString source = Path("source.png");
    {
        TPngGraphic png;
        png.Assign(picture.get());
        png.SaveToFile(source);
    }
    TOwnedPtr<TSaveSettings> settings(NewObject<TSaveSettings>(nullptr));
    settings->OutputFormat = ".JPG";
    settings->SourceFileName = source;

    auto item = RecordWith(*picture, Path("result.jpeg"));
    TEffectProcessor p(FakeModel(), true);
    TEventCount events;
    events.Attach(p);
    p.EffectNegative(item.get());
    p.EffectSave(item.get(), settings.get(), true);
    EXPECT_EQ(item->FileName, Path("result.JPG"));
    EXPECT_EQ(JpegSize(Content(Path("result.JPG"))), QSize(400, 300));
    EXPECT_EQ(JpegSize(item->ThumbStream), QSize(100, 75));
    EXPECT_FALSE(p.CanUndo());
    EXPECT_FALSE(QFile::exists(p.UndoFileName(0)));
    EXPECT_EQ(events.Saves, 1);
    EXPECT_EQ(events.Senders.back(), item.get());
    EXPECT_EQ(HourglassCount(), 0);

    // A read-only target the user does not want to overwrite: nothing written, the stack kept.
    const QString locked = WriteBytes(Path("locked.png"), Content(source));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    auto other = RecordWith(*picture, locked);
    settings->OutputFormat = ".PNG";
    settings->SourceFileName = source;
    p.EffectNegative(other.get());
    events = {};
    events.Attach(p);
    p.EffectSave(other.get(), settings.get(), true);
    EXPECT_TRUE(p.CanUndo());
    EXPECT_EQ(p.UndoHint(), "Negative");
    EXPECT_EQ(events.Saves, 0);
    EXPECT_EQ(Content(locked), Content(source));
    EXPECT_EQ(HourglassCount(), 0);
}

// ---- Captions --------------------------------------------------------------------------------------------

// The enabled captions are drawn with "%FileName" expanded; a disabled one is not; the thumbnails' caption
// step is this operation.
TEST_F(SaveAndColour, CaptionsExpandTheFileName)
{
    TOwnedPtr<TImageCaptions> captions(NewObject<TImageCaptions>());
    TImageCaption* shown = captions->Add();
    shown->CaptionText()->SetText("%FileName");
    shown->CaptionsPosition = olUpperLeft;
    TImageCaption* hidden = captions->Add();
    hidden->CaptionText()->SetText("Hidden text");
    hidden->CaptionsPosition = olLowerLeft;
    hidden->Enabled = false;

    auto picture = FormatPicture(ifTrueColor, 240, 120);
    auto expected = CopyOf(picture.get());
    TOwnedPtr<TImageCaption> byHand(NewObject<TImageCaption>(nullptr));
    byHand->Assign(shown);
    byHand->CaptionText()->SetText("holiday");
    byHand->AddCaption(expected.get());
    auto literal = CopyOf(picture.get());
    shown->AddCaption(literal.get());
    ASSERT_FALSE(SamePicture(*expected, *literal));

    auto item = RecordWith(*picture, Path("holiday.jpg"));
    TEffectProcessor p(nullptr, true);
    p.EffectCaptions(item.get(), captions.get(), nullptr);
    EXPECT_TRUE(SamePicture(*item->Graphic(), *expected));
    EXPECT_EQ(shown->CaptionText()->Text(), "%FileName\r\n");  // the list itself is not changed

    auto viaThumbs = RecordWith(*picture, Path("holiday.jpg"));
    ASSERT_TRUE(ThumbHooks().Captions);
    ThumbHooks().Captions(captions.get(), *viaThumbs, nullptr);
    EXPECT_TRUE(SamePicture(*viaThumbs->Graphic(), *expected));

    // The macro engine, once installed, expands the texts instead.
    EffectHooks().ImageMacros = [](TImageItem&, const QString& Text, TOptions*, QStringList& Cache) {
        Cache << Text;
        return QStringLiteral("holiday");
    };
    auto viaEngine = RecordWith(*picture, Path("other.jpg"));
    p.EffectCaptions(viaEngine.get(), captions.get(), nullptr);
    EXPECT_TRUE(SamePicture(*viaEngine->Graphic(), *expected));
}

}  // namespace brs::test
