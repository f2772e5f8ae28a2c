// The data model's script library for slide shows, burn lists, upload states, effects, settings, options,
// templates, IPTC lists, watermarks, frame designs and users: every member run from a script against the
// C++ answer on a twin, the sets that travel as one byte, the stream properties, the frame's bitmap
// variable, what a script keeps of objects that are gone, and a time line read while it plays.
#include "DataModelLibraryTable.h"
#include "ScriptRun.h"

#include "scripting/model/ap_uEffectProcessor.h"
#include "scripting/ukvScripter.h"

#include "foundation/planning/ThreadTimer.h"
#include "foundation/settings/SecretStore.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/uImageMetaMapping.h"
#include "metadata/uXMP_schema.h"
#include "effects/uEffectProcessor.h"
#include "model/tests/FakeVolumes.h"
#include "model/uSlideShow.h"
#include "model/uWallSched.h"
#include "model/uWallSched_TemplateFiles.h"
#include "testing/PeerTool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <set>

namespace brs::script::test {
namespace {

// Tests look for this text inside the script's error message rather than comparing the whole
// message, so whatever the scripter puts around it does not matter.
const QString Freed = QStringLiteral("The object was freed");

// A mono 16-bit PCM WAV of the given samples at 8000 Hz.
QByteArray MakeWave(int samples, int16_t level)
{
    // Samples are written low byte first by shifting, so the file comes out the same whatever the
    // byte order of the machine. Zero samples give an empty data chunk behind a complete header.
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        // The sign changes every 20 samples and begins negative. A full wave is therefore 40
        // samples, which at 8000 Hz is a 200 Hz square wave swinging between -level and level.
        const int16_t v = (i / 20) % 2 ? level : int16_t(-level);
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    // Both helpers pass the length to QByteArray explicitly. Most header fields contain zero
    // bytes, and a constructor that looked for a terminator would cut them short and shift
    // everything that follows.
    const auto le32 = [](uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    const auto le16 = [](uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        return QByteArray(b, 2);
    };
    // The RIFF size counts what comes after it: 4 bytes of WAVE, 24 of the format chunk, 8 of the
    // data chunk's header, then the samples. With 4000 samples the data is 8000 bytes and the
    // field reads 8036. The byte rate 16000 is 8000 samples of 2 bytes, and the block size 2 is
    // one mono sample.
    return QByteArray("RIFF") + le32(uint32_t(36 + data.size())) + QByteArray("WAVEfmt ") + le32(16) + le16(1) + le16(1) +
           le32(8000) + le32(16000) + le16(2) + le16(16) + QByteArray("data") + le32(uint32_t(data.size())) + data;
}

// Returns nothing because gtest's ASSERT macros can only be used in a void function. When the file
// cannot be opened the failure is recorded and only this helper ends; the caller carries on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly empties an existing file first, and the QFile destructor closes it, so the bytes
    // are on disk for whoever opens the path after the call.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Hands the path back so that a call can stand directly where a file name is wanted, as in the
// collection items of TWorld. One grey fills the picture, so equal arguments give the twins the
// same picture.
QString MakeJpeg(const QString& path, int w, int h, int grey)
{
    TJpegGraphic g;
    g.NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    g.Fill(MakeRgb(grey, grey, grey));
    g.SaveToFile(path);
    return path;
}

// A picture with a gradient, so that framing and watermarks have something to show.
void FillPicture(TDibGraphic& g, int w, int h)
{
    // The true colour format takes three bytes a pixel, which the loop below relies on when it
    // steps by x * 3.
    g.NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The row address comes from ScanLine, so the loop needs to know neither the row
            // padding nor the order of the rows. At the 64 by 48 used here the largest values are
            // 63 * 4 = 252, 47 * 5 = 235 and 100 + 63 = 163, so nothing wraps; a wider picture
            // would wrap at 256 through the casts.
            uint8_t* p = g.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(100 + x);
        }
}

// Copies the whole bitmap as one block, padding at the row ends included, so two pictures compare
// equal only when those bytes match as well. It needs the rows to lie one after another from
// Bits().
QByteArray PixelsOf(const TDibGraphic& g)
{
    return QByteArray(reinterpret_cast<const char*>(g.Bits()), int(g.ScanLineSize()) * g.Height());
}

// The data model's globals the library reads, made for a test and taken down after it.
struct TModelGlobals {
    // The destructor undoes these steps in exactly the reverse order. A new global belongs in both
    // places, at mirrored positions, so that it is taken down before the ones it was built on.
    TModelGlobals()
    {
        CreateCurrentUser();
        InitEffectNames();
        BuildAllEffects();
        CreateImageMappings();
        InitializeEffects();
    }
    ~TModelGlobals()
    {
        FinalizeEffects();
        FreeImageMappings();
        FreeAllEffects();
        ClearEffectNames();
        FreeCurrentUser();
    }
};

// Drives resolved to folders of the test, and their volumes.
struct TStandInDrives {
    // The resolver and the volume provider that were in force before are kept here and put back by
    // the destructor. That lets one object be nested inside another: when the inner one ends, the
    // outer one's drive E answers again. They have to end in the reverse order of their making.
    TDriveLetterResolver Previous;
    std::unique_ptr<TVolumeProvider> PreviousVolumes;
    TStandInDrives(const QString& mount, uint32_t serial)
    {
        // The lambda holds its own copy of mount because it is called long after the constructor
        // has returned. Only a capital E resolves; any other letter, a small e included, gets an
        // empty path.
        Previous = SetDriveLetterResolver([mount](QChar letter) { return letter == QLatin1Char('E') ? mount : QString(); });
        auto volumes = std::make_unique<brs::test::TFakeVolumes>();
        // The medium is filled in completely before the provider is handed over below, since the
        // move leaves the local pointer empty.
        volumes->Media.push_back({mount, mtSwapable, {}, true});
        volumes->Media.back().Info.VolumeSerialNumber = serial;
        PreviousVolumes = SetVolumeProvider(std::move(volumes));
    }
    ~TStandInDrives()
    {
        SetDriveLetterResolver(std::move(Previous));
        SetVolumeProvider(std::move(PreviousVolumes));
    }
};

// Everything the call table works on, made alike in a folder of its own: the script works on one world,
// C++ on its twin.
struct TWorld {
    // The folder also replaces %D in the scripts and is turned into <D> in the answers, so a path
    // in a result compares equal between the two worlds.
    QString Dir;
    // Members are destroyed in reverse order of declaration. The collection comes ahead of the
    // show, the time lines and the upload models that were given its items, and so it outlives
    // them.
    TOwnedPtr<TImageCollection> Coll{NewObject<TImageCollection>(nullptr)};
    // Opts serves the calls that add slides and titles, and a later case overwrites it by
    // assigning Opts2 to it.
    TOwnedPtr<TOptions> Opts{NewObject<TOptions>(nullptr)};
    TOwnedPtr<TOptions> Opts2{NewObject<TOptions>(nullptr)};
    // Show is filled and saved by the constructor. Loaded stays empty until a case reads that
    // saved file into it.
    TSlideShowModel Show, Loaded;
    // Starts empty and is filled, shifted, sorted, thinned out and played by successive cases, so
    // those cases depend on the ones before them.
    TOwnedPtr<TTimeLine> Line2{NewObject<TTimeLine>()};
    // Receives what Line2 hands out: first the items listed by EnumTypes, later the result of
    // PrepareTo.
    TOwnedPtr<TTimeLine> Line3{NewObject<TTimeLine>()};
    // Pic is the source picture; Out, which scripts know as Dib, takes the pictures that the calls
    // produce. Pic's pixels are compared between the worlds at the end, so every drawing on it has
    // to happen on both sides.
    TDibGraphic Pic, Out;
    TOwnedPtr<TBurnFiles> Burn{NewObject<TBurnFiles>()};
    TFTPFileModel Ftp, Ftp2;
    TOwnedPtr<TSaveSettings> Save{NewObject<TSaveSettings>(nullptr)};
    TOwnedPtr<TResizeSettings> Resize{NewObject<TResizeSettings>(nullptr)};
    TOwnedPtr<TRenameSettings> Rename{NewObject<TRenameSettings>(nullptr)};
    TOwnedPtr<TRenameSettings> Rename2{NewObject<TRenameSettings>(nullptr)};
    TOwnedPtr<TEffectObjects> Effects{NewObject<TEffectObjects>()};
    // Collects the effects that the enumerating calls pick out of Effects.
    TOwnedPtr<TEffectObjects> Target{NewObject<TEffectObjects>()};
    // Scripts pass this wrapper itself, while the C++ side passes the processor inside it,
    // obtained through Processor().
    TScriptEffectProcessor Proc{nullptr, false};
    TOwnedPtr<TWebTemplateValues> Values{NewObject<TWebTemplateValues>()};
    TOwnedPtr<THTMLTemplates> Tems{NewObject<THTMLTemplates>()};
    TTemplateModel TemModel;
    TOwnedPtr<TIPTCTags> Tags{NewObject<TIPTCTags>()};
    TOwnedPtr<TIPTCTags> Tags2{NewObject<TIPTCTags>()};
    TImageWatermarkModel WmModel;
    TFrameDesignModel DesignModel, DesignModel2;
    TOwnedPtr<TFrameDesign> Design{NewObject<TFrameDesign>(nullptr)};
    TOwnedPtr<TkvUsers> Users{NewObject<TkvUsers>()};
    TOwnedPtr<TUserAuthorization> UserAuth{NewObject<TUserAuthorization>(nullptr)};
    // Scratch lists whose contents survive from one case to the next. A case that needs an empty
    // list has to clear it on both sides.
    TStringList Lines, Lines2;

    // Builds the same contents whichever folder is given. Saved files are written at the point
    // where their object is complete, so the cases that load them see the state before any case
    // ran.
    explicit TWorld(const QString& dir) : Dir(dir)
    {
        QDir().mkpath(dir);
        // Three equal grey pictures of 40 by 30 back the slides, the burn list and the upload
        // state, and b.jpg later receives the IPTC tags as well.
        for (const char* name : {"a", "b", "c"}) Coll->Items()->Add()->FileName = MakeJpeg(dir + "/" + name + ".jpg", 40, 30, 90);
        // Only the first item is loaded. The resize and effect cases work on that item, and the
        // closing pixel comparison of the main test dereferences its graphic.
        Coll->Items()->Items(0)->Load(0, 0);
        // The sounds last 4000, 8000 and 800 samples, that is 0.5, 1 and 0.1 seconds at 8000 Hz,
        // and have different levels. A call that took the wrong file would therefore show up in a
        // play time or a stream size.
        WriteFile(dir + "/m1.wav", MakeWave(4000, 3000));
        WriteFile(dir + "/m2.wav", MakeWave(8000, 2000));
        WriteFile(dir + "/m3.wav", MakeWave(800, 1000));
        // The show: three slides, a title and two sounds.
        for (int i = 0; i < 3; ++i) Show.AddSlideShowItem(Coll->Items()->Items(i), Opts.get(), true);
        // The title gets a caption so that the case reading a title item's Caption has text to
        // work with.
        Show.TimeLine()->AddTitleItem(Opts.get())->SlideItem()->CaptionList()->Add()->CaptionText()->Add(QStringLiteral("Hello"));
        Show.AddSoundItemFromFile(dir + "/m1.wav");
        Show.AddSoundItemFromFile(dir + "/m2.wav");
        // This list is separate from the time line. Its only entry is a.jpg, at index 0, which the
        // case searching for A.JPG counts on.
        Show.SlideShowItems()->Add()->FileName = dir + "/a.jpg";
        Show.Music()->AddFile(dir + "/m1.wav");
        Show.Music()->AddFile(dir + "/m2.wav");
        // Saved before the cases begin to change the show. The case that loads show.vsks into
        // Loaded therefore counts the items put in here and none that were added later.
        Show.Save(dir + "/show.vsks", false);
        FillPicture(Pic, 64, 48);
        // The burn list over the scratch files.
        Burn->AddFile(QStringLiteral("CD/pics"), dir + "/a.jpg", QStringLiteral("r1"));
        Burn->AddFile(QStringLiteral("CD"), dir + "/b.jpg", QStringLiteral("r2"));
        // Effects, a template with a resource, tags, watermarks, a frame design, users.
        Effects->Add()->SetEffect(efGray);
        Effects->Add()->SetEffect(efRename);
        Effects->Add()->SetEffect(efBrightness);
        THTMLTemplate* tem = Tems->Add();
        tem->TemplateName = QStringLiteral("Web");
        THTMLResource* ink = tem->Resources()->New();
        ink->SetResourceName(QStringLiteral("ink.png"));
        ink->SetData(QByteArray("png bytes"));
        // The name differs in case from the resource ink.png on purpose. The template case
        // dereferences the resource found for it, so the lookup has to ignore case.
        tem->Inprint = QStringLiteral("INK.png");
        // Written once the template has its name, its resource and its inprint, since the template
        // model later reads everything from this file.
        StoreTemplateToFile(dir + "/t.tem", tem);
        Values->AddTag(QStringLiteral("%Title"), QStringLiteral("Trip"));
        // The blanks around the value go through the copy into Tags and are compared as they come
        // out, so both sides must treat them alike.
        Tags2->AddIPTCValue(QStringLiteral("City"), QStringLiteral(" Oslo "));
        TImageWatermark* wm = WmModel.Watermarks()->Add();
        // The watermark has no picture data, so the ApplyTo calls cover the case of a watermark
        // with nothing to draw.
        wm->Resource()->SetData(QByteArray());
        // The outer layer has a fixed colour, while the inner one carries an accent coloured from
        // the image. The case that reads UsesSmartColor thus asks layers of both kinds.
        TFramer* outer = Design->AddFramer();
        outer->FrameSize = 10;
        outer->FrameColor = TColor(0x2040C0);
        TFramer* inner = Design->AddFramer();
        inner->FrameSize = 5;
        inner->FrameUnit = fuPixels;
        inner->UseAccentFramer = true;
        inner->AccentFramer()->FrameSize = 2;
        inner->AccentFramer()->FrameColor = ImageMatchingColor;
        DesignModel.FrameDesigns()->Add()->FrameName = QStringLiteral("One");
        // The saved model holds one design called One. The frame case loads it into DesignModel2
        // and reads the name back.
        DesignModel.Save(dir + "/frames.fmd", false);
        Users->Add()->UserName = QStringLiteral("Ann");
    }
};

struct TCallCase {
    const char* Script;   // statements; %D is the world's folder
    // Null for the one case whose answer comes from FrameAnswer instead; the test loop makes that
    // choice.
    std::function<Variant(TWorld&)> Cpp;
};

// Gives a std::string, which gtest prints readably when a comparison fails.
std::string RunS(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source).toStdString(); }

// The C++ counterpart of the Ix function that ScriptOf puts into each script. Both give -1 for a
// missing item, so an item that was not found compares as a number instead of being dereferenced.
Variant Ix(const TCollectionItem* item) { return Variant(item ? item->Index() : -1); }

// Globals is declared before Temp and both outlive the locals of a test body. Worlds, scripters
// and time lines are therefore gone before the folder is removed, and the data model's globals are
// taken down last.
class ShowsAndDesignLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }
    QString Path(const QString& name) const { return Temp.filePath(name); }
    TModelGlobals Globals;
    QTemporaryDir Temp;
};

// The scripter is given plain pointers into the world, so the world has to outlive it. The main
// test sees to that by declaring the worlds before the scripter.
void AddWorld(TatPascalScripter& s, TWorld& w)
{
    // These names are the vocabulary of the call table. Line is the time line that Show has at
    // this moment, so the cases count on the show keeping that same object.
    const std::pair<const char*, TPersistent*> objects[] = {
        {"Coll", w.Coll.get()}, {"Opts", w.Opts.get()}, {"Opts2", w.Opts2.get()}, {"Show", &w.Show},
        {"Loaded", &w.Loaded}, {"Line", w.Show.TimeLine()}, {"Line2", w.Line2.get()}, {"Line3", w.Line3.get()},
        {"Pic", &w.Pic}, {"Dib", &w.Out}, {"Burn", w.Burn.get()}, {"Ftp", &w.Ftp}, {"Ftp2", &w.Ftp2},
        {"Save", w.Save.get()}, {"Resize", w.Resize.get()}, {"Rename", w.Rename.get()}, {"Rename2", w.Rename2.get()},
        {"Effects", w.Effects.get()}, {"Target", w.Target.get()}, {"Proc", &w.Proc}, {"Values", w.Values.get()},
        {"Tems", w.Tems.get()}, {"TemModel", &w.TemModel}, {"Tags", w.Tags.get()}, {"Tags2", w.Tags2.get()},
        {"WmModel", &w.WmModel}, {"DesignModel", &w.DesignModel}, {"DesignModel2", &w.DesignModel2},
        {"Design", w.Design.get()}, {"Users", w.Users.get()}, {"UserAuth", w.UserAuth.get()}, {"Lines", &w.Lines},
        {"Lines2", &w.Lines2},
    };
    for (const auto& [name, object] : objects) s.AddObject(QString::fromLatin1(name), object);
}

// Short ways to the show's items for the C++ halves. They do not check for null: Slide needs a
// valid index, and FirstSound needs at least one item of type bit 2 on the line.
TTimeLine& L(TWorld& w) { return *w.Show.TimeLine(); }
TSlideShowItem* Slide(TWorld& w, int i) { return L(w).Items(i)->SlideItem(); }
TSlideShowSoundFile* FirstSound(TWorld& w) { return L(w).FindFirstItem(2)->SoundItem(); }

// The call table: each case runs as a script on one world and as C++ on the twin, in this order, so the
// worlds change alike. Member names of the classes appear in the scripts (checked below).
const TCallCase CallCases[] = {
    // Slides and sounds.
    {"result := Line.Items[0].DataObject.ContainsPicture", [](TWorld& w) { return Variant(Slide(w, 0)->ContainsPicture()); }},
    {"Line.Items[0].DataObject.StoreGraphic(Pic, 0); result := Line.Items[0].DataObject.PictureStream.Size",
     [](TWorld& w) { Slide(w, 0)->StoreGraphic(&w.Pic, 0); return Variant(int(Slide(w, 0)->PictureStream.size())); }},
    {"Line.Items[0].DataObject.ENumGraphic(Dib); result := IntToStr(Dib.Width) + 'x' + IntToStr(Dib.Height)",
     [](TWorld& w) {
         // Out is the object that the script calls Dib, so both sides leave the picture's size
         // behind in the same member.
         Slide(w, 0)->ENumGraphic(&w.Out);
         return Variant(QStringLiteral("%1x%2").arg(w.Out.Width()).arg(w.Out.Height()));
     }},
    {"Line.Items[1].DataObject.Assign(Line.Items[0].DataObject); result := Line.Items[1].DataObject.PictureStream.Size",
     [](TWorld& w) { Slide(w, 1)->Assign(Slide(w, 0)); return Variant(int(Slide(w, 1)->PictureStream.size())); }},
    {"Line.Items[2].DataObject.Overlay := True; result := BoolToStr(Line.Items[2].DataObject.Overlay, True) + ' ' + IntToStr(Line.Items[2].DataObject.Background)",
     [](TWorld& w) {
         // The word True is written out instead of being read back, so the script's own read of
         // Overlay has to show the value that it just set. Background is taken from the twin.
         Slide(w, 2)->SetOverlay(true);
         return Variant(QStringLiteral("True %1").arg(int(Slide(w, 2)->Background)));
     }},
    {"result := Ix(Show.SlideShowItems.FindFileName('%D/A.JPG')) + Ix(Show.SlideShowItems.Items[0])",
     [](TWorld& w) {
         // The search uses A.JPG for a file added as a.jpg. The list's first entry has index 0, so
         // the sum is 0 when the name is found and -1 when it is not.
         return Variant(Ix(w.Show.SlideShowItems()->FindFileName(w.Dir + "/A.JPG")).ToInt() + Ix(w.Show.SlideShowItems()->Items(0)).ToInt());
     }},
    {"a := Line.FindFirstItem(2).DataObject; result := IntToStr(a.PlayTime) + ' ' + IntToStr(a.SoundStream.Size) + ' ' + IntToStr(a.Track)",
     [](TWorld& w) {
         TSlideShowSoundFile* s = FirstSound(w);
         return Variant(QStringLiteral("%1 %2 %3").arg(s->PlayTime()).arg(s->SoundStream.size()).arg(s->Track));
     }},
    {"a := Line.FindFirstItem(2).DataObject; a.Track := 3; b := Line.FindLastItem(2).DataObject; b.Assign(a); "
     "result := IntToStr(a.Track) + ' ' + IntToStr(b.PlayTime) + ' ' + b.FileName",
     [](TWorld& w) {
         // The 3 in the expected text is literal, which checks that the script reads back the
         // track it wrote. The assignment stays in force: from here on the show's last sound
         // carries what was copied from its first, for the later cases too.
         TSlideShowSoundFile* a = FirstSound(w);
         a->Track = 3;
         TSlideShowSoundFile* b = L(w).FindLastItem(2)->SoundItem();
         b->Assign(a);
         return Variant(QStringLiteral("3 %1 %2").arg(b->PlayTime()).arg(b->FileName));
     }},
    {"a := Show.Music.AddFile('%D/m3.wav'); Show.Music.EnumFileNames(Lines); Lines2.Text := '%D/m2.wav'; "
     "result := IntToStr(a.Index) + ' ' + IntToStr(Ix(Show.Music.FindFileName('%D/m2.wav'))) + ' ' + IntToStr(Lines.Count) + ' ' + Show.Music.CommaText + ' ' + "
     "BoolToStr(Show.Music.Merge('%D/merged.wav'), True) + ' ' + Show.Music.Items[2].FileName; Show.Music.ReadFromStrings(Lines2); "
     "result := result + ' ' + IntToStr(Show.Music.Count)",
     [](TWorld& w) {
         // The third sound joins the two from the constructor and gets index 2, which is also the
         // entry whose file name is read after the merge.
         TSlideShowSoundFiles* m = w.Show.Music();
         TSlideShowSoundFile* a = m->AddFile(w.Dir + "/m3.wav");
         m->EnumFileNames(&w.Lines);
         w.Lines2.SetText(w.Dir + "/m2.wav");
         QString r = QStringLiteral("%1 %2 %3 %4 %5 %6").arg(a->Index()).arg(Ix(m->FindFileName(w.Dir + "/m2.wav")).ToInt())
                         .arg(w.Lines.Count()).arg(m->CommaText(), m->Merge(w.Dir + "/merged.wav") ? "True" : "False", m->Items(2)->FileName);
         // Comes after the string is built because it changes the list that the string describes.
         // The new count is added separately, in the order in which the script does it.
         m->ReadFromStrings(&w.Lines2);
         return Variant(r + QStringLiteral(" %1").arg(m->Count()));
     }},
    // Time-line items.
    {"a := Line.FindFirstItem(8); result := IntToStr(a.EndPoint) + ' ' + BoolToStr(a.Started, True) + ' ' + BoolToStr(a.Ended, True) + ' ' + "
     "BoolToStr(a.DataObject = nil, True) + ' ' + a.Caption + ' ' + Line.Items[0].Caption + ' ' + Line.FindFirstItem(2).Caption",
     [](TWorld& w) {
         // The literal True answers the script's question whether DataObject is nil. A title has
         // no data object in the eyes of a script, although the constructor of TWorld reaches its
         // captions through SlideItem.
         TTimeLineItem* t = L(w).FindFirstItem(8);
         return Variant(QStringLiteral("%1 %2 %3 True %4 %5 %6").arg(t->EndPoint()).arg(t->Started ? "True" : "False", t->Ended ? "True" : "False",
                                                                     t->Caption(), L(w).Items(0)->Caption(), L(w).FindFirstItem(2)->Caption()));
     }},
    // The time line: filling.
    {"a := Line2.AddSlideShowItem(Coll.Items.Items[0], Opts); b := Line2.AddTitleItem(Opts); c := Line2.AddMusicFile('%D/m1.wav'); "
     "t := Line2.AddAudioCommentFile('%D/m2.wav'); result := IntToStr(Line2.Count) + ' ' + IntToStr(Ix(Line2.AddAudioCommentForItem(a))) + ' ' + "
     "IntToStr(a.Duration) + ' ' + IntToStr(b.StartPoint) + ' ' + IntToStr(Line2.Duration)",
     [](TWorld& w) {
         // The order of the additions has to follow the script's, since indexes and start points
         // depend on it. In the chained arg calls the count is taken before AddAudioCommentForItem
         // adds its item, just as the script reads from left to right.
         TTimeLine& l = *w.Line2;
         TTimeLineItem* a = l.AddSlideShowItem(w.Coll->Items()->Items(0), w.Opts.get());
         TTimeLineItem* b = l.AddTitleItem(w.Opts.get());
         l.AddMusicFile(w.Dir + "/m1.wav");
         l.AddAudioCommentFile(w.Dir + "/m2.wav");
         return Variant(QStringLiteral("%1 %2 %3 %4 %5").arg(l.Count()).arg(Ix(l.AddAudioCommentForItem(a)).ToInt()).arg(a->Duration)
                            .arg(b->StartPoint).arg(l.Duration()));
     }},
    // Type sets: 0 nothing, 15 all, bits above 3 nothing, 257 the low byte, an array of ordinals.
    {"result := IntToStr(Line.CountTypes(0)) + ' ' + IntToStr(Line.CountTypes(15)) + ' ' + IntToStr(Line.CountTypes(16)) + ' ' + "
     "IntToStr(Line.CountTypes(257)) + ' ' + IntToStr(Line.CountTypes([ttMusic, ttTitle])) + ' ' + BoolToStr(Line.HasTypes(4), True) + ' ' + "
     "IntToStr(Line.CountInTypes(15, Line.Items[1])) + ' ' + IntToStr(Line.Count)",
     [](TWorld& w) {
         // The two zeros in the text are the fixed answers for the sets 0 and 16. The script's 257
         // is 256 + 1, so its low byte is 1, and the array of ttMusic and ttTitle becomes 2 + 8 =
         // 10; the C++ side passes those reduced numbers directly.
         TTimeLine& l = L(w);
         return Variant(QStringLiteral("0 %1 0 %2 %3 %4 %5 %6").arg(l.CountTypes(15)).arg(l.CountTypes(1)).arg(l.CountTypes(10))
                            .arg(l.HasTypes(4) ? "True" : "False").arg(l.CountInTypes(15, l.Items(1))).arg(l.Count()));
     }},
    {"result := IntToStr(Ix(Line.FindFirstItem(1))) + IntToStr(Ix(Line.FindLastItem(1))) + IntToStr(Ix(Line.FindNextItem(15, Line.Items[0]))) + "
     "IntToStr(Ix(Line.FindPreviousItem(1, Line.Items[2]))) + IntToStr(Ix(Line.FindConcurrentItem(2, Line.Items[0]))) + "
     "IntToStr(Ix(Line.FindItemStarting(1, nil, Line.Items[1].StartPoint))) + IntToStr(Ix(Line.FindItemAt(1, 100))) + IntToStr(Ix(Line.FindItemAt(16, 100)))",
     [](TWorld& w) {
         // The last search uses the set 0 where the script passes 16, because bits above 3 count
         // as no type at all. The indexes are joined without separators, so a search that finds
         // nothing adds the two characters -1.
         TTimeLine& l = L(w);
         QString r;
         for (const TTimeLineItem* i : {l.FindFirstItem(1), l.FindLastItem(1), l.FindNextItem(15, l.Items(0)), l.FindPreviousItem(1, l.Items(2)),
                                        l.FindConcurrentItem(2, l.Items(0)), l.FindItemStarting(1, nullptr, l.Items(1)->StartPoint),
                                        l.FindItemAt(1, 100), l.FindItemAt(0, 100)})
             r += QString::number(Ix(i).ToInt());
         return Variant(r);
     }},
    {"result := IntToStr(Ix(Show.FindFirstItem(1))) + IntToStr(Ix(Show.FindLastItem(2))) + IntToStr(Ix(Show.FindNextItem(1, Line.Items[0]))) + "
     "IntToStr(Ix(Show.FindPreviousItem(1, Line.Items[1]))) + IntToStr(Ix(Show.FindConcurrentItem(1, Line.FindFirstItem(2)))) + "
     "IntToStr(Ix(Show.FindItemStarting(15, Line.Items[0], 0))) + IntToStr(Ix(Show.FindItemAt(2, 10)))",
     [](TWorld& w) {
         // The script asks Show while the expected indexes come from its time line. The case
         // therefore also proves that the show's searches give the answers of its own line.
         TTimeLine& l = L(w);
         QString r;
         for (const TTimeLineItem* i : {l.FindFirstItem(1), l.FindLastItem(2), l.FindNextItem(1, l.Items(0)), l.FindPreviousItem(1, l.Items(1)),
                                        l.FindConcurrentItem(1, l.FindFirstItem(2)), l.FindItemStarting(15, l.Items(0), 0), l.FindItemAt(2, 10)})
             r += QString::number(Ix(i).ToInt());
         return Variant(r);
     }},
    {"result := IntToStr(Line2.EnumTypes(3, Line3)) + ' ' + IntToStr(Line3.Count) + ' ' + IntToStr(Ix(Line2.FindDataObject(Line2.Items[2].DataObject))) + ' ' + "
     "IntToStr(Ix(Line2.FindFileName('%D/m1.wav'))) + ' ' + BoolToStr(Line2.SyncGroup(Line2.Items[0]), True) + ' ' + IntToStr(Line2.StartRunTick(Line2.Items[0])) + ' ' + "
     "IntToStr(Line2.StopRunTick(Line2.Items[0]))",
     [](TWorld& w) {
         TTimeLine& l = *w.Line2;
         // Kept in a variable because the call also fills Line3, whose count is read next.
         const int n = l.EnumTypes(3, w.Line3.get());
         return Variant(QStringLiteral("%1 %2 %3 %4 %5 %6 %7").arg(n).arg(w.Line3->Count()).arg(Ix(l.FindDataObject(l.Items(2)->DataObject())).ToInt())
                            .arg(Ix(l.FindFileName(w.Dir + "/m1.wav")).ToInt()).arg(l.SyncGroup(l.Items(0)) ? "True" : "False")
                            .arg(l.StartRunTick(l.Items(0))).arg(l.StopRunTick(l.Items(0))));
     }},
    {"Line2.Items[1].GroupTag := 'g'; Line2.ShiftItemsAfter(Line2.Items[0], 500, 15, True); Line2.SortTimeLine; a := ''; "
     "for c := 0 to Line2.Count - 1 do a := a + IntToStr(Line2.Items[c].StartPoint) + ','; "
     "Line2.DeleteDataObject(Line2.FindFirstItem(2).DataObject); result := a + ' ' + IntToStr(Line2.Count) + ' ' + IntToStr(Line2.DeleteTypes(4)) + ' ' + IntToStr(Line2.Count)",
     [](TWorld& w) {
         // The start points are recorded after the shift and the sort but before the deletions.
         // The group tag is set first, so that the shift already works with it.
         TTimeLine& l = *w.Line2;
         l.Items(1)->GroupTag = QStringLiteral("g");
         l.ShiftItemsAfter(l.Items(0), 500, 15, true);
         l.SortTimeLine();
         QString a;
         for (int c = 0; c < l.Count(); ++c) a += QString::number(l.Items(c)->StartPoint) + QLatin1Char(',');
         l.DeleteDataObject(l.FindFirstItem(2)->DataObject());
         // The count and the number of deleted items are fixed in variables, so that the first is
         // certainly read before DeleteTypes(4) removes anything. The script gets the same order
         // from its left to right concatenation.
         const int before = l.Count();
         const int deleted = l.DeleteTypes(4);
         return Variant(QStringLiteral("%1 %2 %3 %4").arg(a).arg(before).arg(deleted).arg(l.Count()));
     }},
    // Playing on the test's clock: a new line is stopped; playing sets bit 2, pausing bit 1 as well.
    {"a := IntToStr(Line2.State) + BoolToStr(Line2.IsPlaying, True); Line2.Interval := 50; Line2.Start(0); "
     "a := a + ' ' + IntToStr(Line2.State) + BoolToStr(Line2.IsPlaying, True); Line2.Pause; a := a + ' ' + IntToStr(Line2.State) + BoolToStr(Line2.IsPaused, True); "
     "Line2.Resume; a := a + ' ' + IntToStr(Line2.State); Line2.Position := 1200; a := a + ' ' + IntToStr(Line2.Position) + ' ' + IntToStr(Line2.Interval); "
     "Line2.Stop(False); result := a + ' ' + IntToStr(Line2.State) + BoolToStr(Line2.IsPlaying, True)",
     [](TWorld& w) {
         // The state goes 1 when stopped, 4 when playing, 4 + 2 = 6 when paused, then 4 and 1
         // again. The manual clock is not advanced here, so no tick can move the position between
         // setting it and reading it.
         TTimeLine& l = *w.Line2;
         QString a = QString::number(l.State()) + (l.IsPlaying() ? "True" : "False");
         l.SetInterval(50);
         l.Start(0);
         a += QStringLiteral(" %1%2").arg(l.State()).arg(l.IsPlaying() ? "True" : "False");
         l.Pause();
         a += QStringLiteral(" %1%2").arg(l.State()).arg(l.IsPaused() ? "True" : "False");
         l.Resume();
         a += QStringLiteral(" %1").arg(l.State());
         l.SetPosition(1200);
         a += QStringLiteral(" %1 %2").arg(l.Position()).arg(l.Interval());
         l.Stop(false);
         return Variant(a + QStringLiteral(" %1%2").arg(l.State()).arg(l.IsPlaying() ? "True" : "False"));
     }},
    {"t := Line3; Line2.PrepareTo(t); result := IntToStr(Line3.Count) + ' ' + BoolToStr(t = Line3, True)",
     [](TWorld& w) {
         // The script has to pass a variable, because the target is handed over by reference. The
         // literal True states that the variable still holds Line3 after the call.
         w.Line2->PrepareTo(w.Line3.get());
         return Variant(QStringLiteral("%1 True").arg(w.Line3->Count()));
     }},
    // The show.
    {"Loaded.Load('%D/show.vsks', False); a := Show.AddSlideShowItem(Coll.Items.Items[1], Opts, True); b := Show.AddSlideShowItem(nil, Opts, False); "
     "result := IntToStr(Loaded.TimeLine.Count) + ' ' + IntToStr(a.Index) + ' ' + BoolToStr(b = nil, True) + ' ' + IntToStr(Ix(Show.AddAudioCommentForItem(a)))",
     [](TWorld& w) {
         // The script also adds a nil item, which is not repeated here; its answer is the literal
         // True for a nil result. That call must therefore leave the show as it was, or the counts
         // of the later cases would differ between the worlds.
         w.Loaded.Load(w.Dir + "/show.vsks", false);
         TTimeLineItem* a = w.Show.AddSlideShowItem(w.Coll->Items()->Items(1), w.Opts.get(), true);
         return Variant(QStringLiteral("%1 %2 True %3").arg(w.Loaded.TimeLine()->Count()).arg(a->Index()).arg(Ix(w.Show.AddAudioCommentForItem(a)).ToInt()));
     }},
    {"Show.AddStillImage(Line.Items[0], Pic); Show.AddSoundItem(Line.FindFirstItem(2)); Show.AddSoundItemFromFile('%D/m3.wav'); a := IntToStr(Line.Count); "
     "Show.DeleteFileName('%D/c.jpg'); Lines.Clear; Show.ENumSoundFileNames(Lines); result := a + ' ' + IntToStr(Line.Count) + ' ' + Lines.CommaText",
     [](TWorld& w) {
         w.Show.AddStillImage(L(w).Items(0), &w.Pic);
         w.Show.AddSoundItem(L(w).FindFirstItem(2));
         w.Show.AddSoundItemFromFile(w.Dir + "/m3.wav");
         // Counted after the three additions and before DeleteFileName, so the answer shows the
         // line on both sides of the deletion.
         const int n = L(w).Count();
         w.Show.DeleteFileName(w.Dir + "/c.jpg");
         // The list still holds the names that the music case put there; they are cleared before
         // the sound names are collected.
         w.Lines.Clear();
         w.Show.ENumSoundFileNames(&w.Lines);
         return Variant(QStringLiteral("%1 %2 %3").arg(n).arg(L(w).Count()).arg(w.Lines.CommaText()));
     }},
    {"Show.Start(0); a := BoolToStr(Show.IsPlaying, True); Show.Pause; Show.Resume; Show.Stop; "
     "result := a + ' ' + BoolToStr(Show.IsPlaying, True) + ' ' + BoolToStr(Show.SaveAsSelfRunningExe('%D/show.run', False), True)",
     [](TWorld& w) {
         w.Show.Start(0);
         // Has to be read before the stop, since the same property is asked again afterwards. The
         // file written below is opened by the test once the cases are through, and saving it
         // needs the player folder that the test sets up.
         const bool playing = w.Show.IsPlaying();
         w.Show.Pause();
         w.Show.Resume();
         w.Show.Stop();
         return Variant(QStringLiteral("%1 %2 %3").arg(playing ? "True" : "False", w.Show.IsPlaying() ? "True" : "False",
                                                      w.Show.SaveAsSelfRunningExe(w.Dir + "/show.run", false) ? "True" : "False"));
     }},
    // The burn list, with a stand-in drive E holding the disc.
    {"a := Burn.AddFile('CD/pics', '%D/c.jpg', 'r3'); b := Burn.AddFile('CD/pics/', '%D/c.jpg', 'r4'); "
     "result := BoolToStr(Burn.HasBurnedFiles, True) + ' ' + BoolToStr(Burn.HasUnburnedFiles, True) + ' ' + BoolToStr(b = nil, True) + ' ' + "
     "BoolToStr(Burn.IsDuplicate(a), True) + ' ' + BoolToStr(a.IsBurned, True); a.DiscNumber := 1; a.DriveLetter := 'E'; Burn.UpdateDiscSerial(1); "
     "result := result + ' ' + a.TargetFileName + ' ' + IntToStr(a.DiscSerial) + ' ' + BoolToStr(Burn.Items[2].IsBurned, True); a.DiscSerial := 9; "
     "result := result + ' ' + IntToStr(a.DiscSerial); Burn.Reset; result := result + ' ' + BoolToStr(Burn.HasBurnedFiles, True)",
     [](TWorld& w) {
         // The same picture is added twice, the second time with a slash at the end of the folder.
         // What the second call returns is compared only as nil or not nil.
         TBurnFile* a = w.Burn->AddFile(QStringLiteral("CD/pics"), w.Dir + "/c.jpg", QStringLiteral("r3"));
         TBurnFile* b = w.Burn->AddFile(QStringLiteral("CD/pics/"), w.Dir + "/c.jpg", QStringLiteral("r4"));
         QString r = QStringLiteral("%1 %2 %3 %4 %5").arg(w.Burn->HasBurnedFiles() ? "True" : "False", w.Burn->HasUnburnedFiles() ? "True" : "False",
                                                         b ? "False" : "True", w.Burn->IsDuplicate(a) ? "True" : "False", a->IsBurned() ? "True" : "False");
         // Disc number and drive letter are set before UpdateDiscSerial(1), which is asked about
         // that disc. Drive E leads to the folder of the world at work, and its volume has the
         // serial 0x1234, or 4660, for both.
         a->DiscNumber = 1;
         a->DriveLetter = QLatin1Char('E');
         w.Burn->UpdateDiscSerial(1);
         r += QStringLiteral(" %1 %2 %3").arg(a->TargetFileName()).arg(a->DiscSerial).arg(w.Burn->Items(2)->IsBurned() ? "True" : "False");
         a->DiscSerial = 9;
         // The literal 9 stands for the script reading back the serial that it has just written.
         r += QStringLiteral(" 9");
         // Called last because it changes the burned state that the earlier parts of the answer
         // report.
         w.Burn->Reset();
         return Variant(r + (w.Burn->HasBurnedFiles() ? " True" : " False"));
     }},
    // The upload state, saved and read back.
    {"Ftp.Prepare('%D', 'tag'); Ftp.AddFile('%D/a.jpg', nil, nil, Coll.Items.Items[0], False, '40x30', '20x15'); Ftp.AddFile('%D/b.jpg', nil, nil, nil, False, '', ''); "
     "Ftp.Add('%D/sub/c.jpg'); Ftp.Remove('%D/b.jpg'); Ftp.SortByLocation; Ftp.Save('%D/up.vskftp', False); Ftp2.Load('%D/up.vskftp', False); a := Ftp2.FTPItems; "
     "result := IntToStr(a.Count) + ' ' + IntToStr(Ix(Ftp.FindFile('%D/a.jpg'))) + ' ' + IntToStr(Ix(a.FindLocalFileName('%D/a.jpg'))) + ' ' + "
     "IntToStr(Ix(a.FindFTPFileName('A.JPG'))) + ' ' + IntToStr(Ix(a.FindImageItem(Coll.Items.Items[0], ''))) + ' ' + IntToStr(Ix(a.FindImageItemFileName('%D/a.jpg'))) + ' ' + "
     "IntToStr(Ix(a.FindLocalGUID(Coll.Items.Items[0].GUID))) + ' ' + IntToStr(a.FileSizeSum) + ' ' + BoolToStr(a.HasChanged(a.Items[0]), True) + ' ' + "
     "BoolToStr(a.HasOriginalChanged(a.Items[0]), True) + ' ' + a.LocalRoot; a.SortByLocation; result := result + ' ' + ExtractFileName(a.Items[0].LocalFileName)",
     [](TWorld& w) {
         // One file goes in and is removed again before the state is saved, so the loaded copy
         // also shows whether a removal lasts. The folder sub and its c.jpg are not created on
         // disk; the entry is added by path alone.
         w.Ftp.Prepare(w.Dir, QStringLiteral("tag"));
         w.Ftp.AddFile(w.Dir + "/a.jpg", nullptr, nullptr, w.Coll->Items()->Items(0), false, QStringLiteral("40x30"), QStringLiteral("20x15"));
         w.Ftp.AddFile(w.Dir + "/b.jpg", nullptr, nullptr, nullptr, false, QString(), QString());
         w.Ftp.Add(w.Dir + "/sub/c.jpg");
         w.Ftp.Remove(w.Dir + "/b.jpg");
         w.Ftp.SortByLocation();
         w.Ftp.Save(w.Dir + "/up.vskftp", false);
         w.Ftp2.Load(w.Dir + "/up.vskftp", false);
         TFTPFileItems* a = w.Ftp2.FTPItems();
         // The searches run on the loaded copy Ftp2, apart from FindFile, which is asked of the
         // original. One of them looks for A.JPG, a spelling that differs in case from the added
         // file.
         QString r = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9").arg(a->Count()).arg(Ix(w.Ftp.FindFile(w.Dir + "/a.jpg")).ToInt())
                         .arg(Ix(a->FindLocalFileName(w.Dir + "/a.jpg")).ToInt()).arg(Ix(a->FindFTPFileName(QStringLiteral("A.JPG"))).ToInt())
                         .arg(Ix(a->FindImageItem(w.Coll->Items()->Items(0), QString())).ToInt()).arg(Ix(a->FindImageItemFileName(w.Dir + "/a.jpg")).ToInt())
                         .arg(Ix(a->FindLocalGUID(w.Coll->Items()->Items(0)->GUID())).ToInt()).arg(a->FileSizeSum())
                         .arg(a->HasChanged(a->Items(0)) ? "True" : "False");
         r += QStringLiteral(" %1 %2").arg(a->HasOriginalChanged(a->Items(0)) ? "True" : "False", a->LocalRoot);
         // Sorting can move the entries, so it follows the questions about Items(0); the name read
         // afterwards is that of the first entry in the new order.
         a->SortByLocation();
         return Variant(r + QLatin1Char(' ') + QFileInfo(a->Items(0)->LocalFileName()).fileName());
     }},
    // Effects.
    {"result := IntToStr(Ix(Effects.FindEffect(efRename))) + ' ' + BoolToStr(Effects.NeedsLoading, True); Effects.EnumNeedloading(False, Target); "
     "result := result + ' ' + IntToStr(Target.Count); Effects.EnumImageEffects(True, Target); result := result + ' ' + IntToStr(Target.Count) + ' ' + "
     "BoolToStr(Effects.Items[0].AskEffectProps(Coll.Items.Items[0], False), True); Effects.Items[0].Apply(Coll.Items.Items[0], Proc); Effects.Items[2].Apply(Coll.Items.Items[0], nil)",
     [](TWorld& w) {
         QString r = QStringLiteral("%1 %2").arg(Ix(w.Effects->FindEffect(efRename)).ToInt()).arg(w.Effects->NeedsLoading() ? "True" : "False");
         w.Effects->EnumNeedloading(false, w.Target.get());
         r += QStringLiteral(" %1").arg(w.Target->Count());
         w.Effects->EnumImageEffects(true, w.Target.get());
         r += QStringLiteral(" %1 %2").arg(w.Target->Count()).arg(w.Effects->Items(0)->AskEffectProps(w.Coll->Items()->Items(0), false) ? "True" : "False");
         // The script's Proc is a wrapper, so the C++ side passes the processor within it. The
         // second Apply gets none, which is allowed too. What the two effects did to the picture
         // is not part of this answer; the test compares the pixels after the last case.
         w.Effects->Items(0)->Apply(w.Coll->Items()->Items(0), &w.Proc.Processor());
         w.Effects->Items(2)->Apply(w.Coll->Items()->Items(0), nullptr);
         return Variant(r);
     }},
    // Settings and options.
    {"Save.OldFileName := '%D/old.jpg'; Resize.Width := 10; Resize.Reset; a := IntToStr(Resize.Width); Resize.InitializeFromImage(Coll.Items.Items[0]); "
     "Resize.WidthDisplayUnit := suCm; result := Save.OldFileName + ' ' + a + ' ' + IntToStr(Resize.Width) + ' ' + FloatToStr(Resize.WidthDisplayValue) + ' ' + "
     "FloatToStr(Resize.HeightDisplayValue) + ' ' + FloatToStr(Resize.ResolutionDisplayValue) + ' ' + FloatToStr(Resize.Convert(2.54, suCm, suInch)) + ' ' + "
     "FloatToStr(Resize.Convert(3.5, suCm, suCm)) + ' ' + FloatToStr(Resize.Convert(1, suInch, suPixel))",
     [](TWorld& w) {
         w.Save->OldFileName = w.Dir + "/old.jpg";
         TResizeSettings& r = *w.Resize;
         r.Width = 10;
         r.Reset();
         // Read at once, because InitializeFromImage gives the width a new value right afterwards.
         const int reset = r.Width;
         r.InitializeFromImage(w.Coll->Items()->Items(0));
         r.WidthDisplayUnit = suCm;
         // The C++ text may show a large number as 1E+20 where the script's text is 1E20. Dropping
         // the plus sign leaves only the number itself to compare.
         const auto f = [](double v) { return FloatToStr(v).replace(QLatin1String("E+"), QLatin1String("E")); };
         return Variant(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9").arg(w.Save->OldFileName).arg(reset).arg(r.Width)
                            .arg(f(r.WidthDisplayValue()), f(r.HeightDisplayValue()), f(r.ResolutionDisplayValue()),
                                 f(r.Convert(suCm, suInch, 2.54)), f(r.Convert(suCm, suCm, 3.5)), f(r.Convert(suInch, suPixel, 1))));
     }},
    {"Opts.SMTPPasswordDecoded := 'pa55'; Rename2.Mask := '%Name'; Rename2.CacheVars.Add('x=1'); Rename.Assign(Rename2); Opts2.PersonalName := 'Ann'; Opts2.NewCatalogLocation := True; Opts.Assign(Opts2); "
     "result := Opts.SMTPPasswordDecoded + ' ' + Rename.Mask + ' ' + IntToStr(Rename.CacheVars.Count) + ' ' + Opts.PersonalName + ' ' + BoolToStr(Opts.NewCatalogLocation, True) + ' ' + Opts.ParseMask('plain' + #13#10)",
     [](TWorld& w) {
         // The password is set before Opts2 is assigned to Opts, so reading it afterwards shows
         // what the assignment does to it. The same holds for the mask and the cached variables,
         // which arrive through Rename2.
         w.Opts->SetSMTPPasswordDecoded(QStringLiteral("pa55"));
         w.Rename2->Mask = QStringLiteral("%Name");
         w.Rename2->CacheVars()->Add(QStringLiteral("x=1"));
         w.Rename->Assign(w.Rename2.get());
         w.Opts2->PersonalName = QStringLiteral("Ann");
         w.Opts2->NewCatalogLocation = true;
         w.Opts->Assign(w.Opts2.get());
         return Variant(w.Opts->SMTPPasswordDecoded() + QStringLiteral(" %1 %2 %3 %4 %5").arg(w.Rename->Mask).arg(w.Rename->CacheVars()->Count()).arg(w.Opts->PersonalName)
                            .arg(w.Opts->NewCatalogLocation ? "True" : "False", w.Opts->ParseMask(QStringLiteral("plain\r\n"))));
     }},
    // Templates.
    {"a := Values.AddTag('%Place', 'Oslo'); Lines.Text := 'At %place: %TITLE'; Values.ParseTo(Lines); b := Tems.Items[0]; TemModel.Load('%D/t.tem', False); "
     "result := IntToStr(a.Index) + ' ' + IntToStr(Ix(Values.FindValue('%TITLE'))) + ' ' + Trim(Lines.Text) + ' ' + Values.Items[0].TemplateValue + ' ' + "
     "IntToStr(b.PatternCount) + ' ' + BoolToStr(b.XYValue(0, 0), True) + ' ' + b.InprintResource.ResourceName + ' ' + BoolToStr(b.ThumbBackResource = nil, True) + ' ' + "
     "BoolToStr(b.FolderResource = nil, True) + ' ' + IntToStr(Length(b.Tag)) + ' ' + TemModel.Template.TemplateName",
     [](TWorld& w) {
         // The tag is added as %Place and the text says %place, just as %Title is searched for as
         // %TITLE. Whatever the replacing does with case, both sides must do the same.
         TWebTemplateValue* a = w.Values->AddTag(QStringLiteral("%Place"), QStringLiteral("Oslo"));
         w.Lines.SetText(QStringLiteral("At %place: %TITLE"));
         w.Values->ParseTo(&w.Lines);
         THTMLTemplate* b = w.Tems->Items(0);
         w.TemModel.Load(w.Dir + "/t.tem", false);
         // The two literal words True say that the template has no thumb background and no folder
         // resource; the constructor named only its inprint. The list's text is trimmed because it
         // ends in a line break.
         return Variant(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 True True %8 %9").arg(a->Index()).arg(Ix(w.Values->FindValue(QStringLiteral("%TITLE"))).ToInt())
                            .arg(w.Lines.Text().trimmed(), w.Values->Items(0)->TemplateValue).arg(b->PatternCount())
                            .arg(b->XYValue(0, 0) ? "True" : "False", b->InprintResource()->ResourceName()).arg(b->Tag().size())
                            .arg(w.TemModel.Template()->TemplateName));
     }},
    // IPTC lists on the scratch JPEGs.
    {"Tags.ReadEmptyIPTCSet; a := Tags.AddIPTCValue('Keywords', 'sea,boat'); Tags.UpdateIPTCValue('ObjectName', 'Harbour'); Tags.UpdateIPTCValuesFromTags(Tags2, True); "
     "Tags.TagsToList(Lines2, False); result := IntToStr(Tags.Count) + ' ' + IntToStr(a.Index) + ' ' + IntToStr(Ix(Tags.FindTag('KEYWORDS'))) + ' ' + "
     "IntToStr(Ix(Tags.FindTag2(90))) + ' ' + Tags.FindTag('City').IPTCTagValue + ' ' + IntToStr(Tags.Items[0].MaxSize) + ' ' + IntToStr(Lines2.Count) + ' ' + "
     "BoolToStr(Tags.WriteToFile('%D/b.jpg'), True) + ' ' + BoolToStr(Tags2.ReadFromFile('%D/b.jpg', False), True) + ' ' + Tags2.FindTag('ObjectName').IPTCTagValue",
     [](TWorld& w) {
         // Runs from an empty set through single values to a copy of Tags2. City comes from that
         // copy alone, so the unguarded FindTag on it further down depends on the copy having
         // taken place.
         TIPTCTags& t = *w.Tags;
         t.ReadEmptyIPTCSet();
         TIPTCTag* a = t.AddIPTCValue(QStringLiteral("Keywords"), QStringLiteral("sea,boat"));
         t.UpdateIPTCValue(QStringLiteral("ObjectName"), QStringLiteral("Harbour"));
         t.UpdateIPTCValuesFromTags(w.Tags2.get(), true);
         t.TagsToList(&w.Lines2, false);
         QString r = QStringLiteral("%1 %2 %3 %4 %5 %6 %7").arg(t.Count()).arg(a->Index()).arg(Ix(t.FindTag(QStringLiteral("KEYWORDS"))).ToInt())
                         .arg(Ix(t.FindTag2(90)).ToInt()).arg(t.FindTag(QStringLiteral("City"))->IPTCTagValue).arg(t.Items(0)->MaxLength).arg(w.Lines2.Count());
         // Tags2 is both the source of the copy and the object that reads the file back, so the
         // file is written and read only after the copy. ObjectName then has to have travelled
         // through b.jpg to be found in it.
         r += QStringLiteral(" %1").arg(t.WriteToFile(w.Dir + "/b.jpg") ? "True" : "False");
         r += QStringLiteral(" %1").arg(w.Tags2->ReadFromFile(w.Dir + "/b.jpg", false) ? "True" : "False");
         return Variant(r + QLatin1Char(' ') + w.Tags2->FindTag(QStringLiteral("ObjectName"))->IPTCTagValue);
     }},
    // Watermarks and frame layers.
    {"WmModel.Watermarks.Items[0].ApplyTo(Pic); WmModel.Watermarks.ApplyTo(Pic); a := Design.Framers.Items[1]; "
     "result := Design.Framers.Items[0].Description + ' / ' + a.Description + ' ' + BoolToStr(Design.Framers.Items[0].UsesSmartColor, True) + ' ' + "
     "BoolToStr(a.UsesSmartColor, True) + ' ' + BoolToStr(a.AccentFramer.UsesSmartColor, True); b := Design.AddFramer; b.Assign(Design.Framers.Items[0]); "
     "result := result + ' ' + IntToStr(b.Index) + ' ' + b.Description + ' ' + IntToStr(DesignModel.FrameDesigns.Count)",
     [](TWorld& w) {
         // Once a single watermark and once the whole list, both on Pic. The result shows only in
         // the pixels, which the test compares after the cases.
         w.WmModel.Watermarks()->Items(0)->ApplyTo(&w.Pic);
         w.WmModel.Watermarks()->ApplyTo(&w.Pic);
         TFramers* f = w.Design->Framers();
         QString r = f->Items(0)->Description() + " / " + f->Items(1)->Description() + QStringLiteral(" %1 %2 %3")
                         .arg(f->Items(0)->UsesSmartColor() ? "True" : "False", f->Items(1)->UsesSmartColor() ? "True" : "False",
                              f->Items(1)->AccentFramer()->UsesSmartColor() ? "True" : "False");
         // The design keeps this third layer after the case. The frame case that follows uses the
         // first two.
         TFramer* b = w.Design->AddFramer();
         b->Assign(f->Items(0));
         return Variant(r + QStringLiteral(" %1 %2 %3").arg(b->Index()).arg(b->Description()).arg(w.DesignModel.FrameDesigns()->Count()));
     }},
    {"DesignModel2.Load('%D/frames.fmd', False); a := Design.Framers.Items[0]; ms := TMemoryStream.Create; Dib.SaveToStream(ms); a.CustomMaskStream := ms; "
     "a.FrameTextureStream := a.CustomMaskStream; a.LoadGraphicStream(a.FrameTextureStream, Dib, '.bmp'); b := nil; Design.Framers.Items[1].AccentFramer.Frame(Pic, b, nil, frAdditive, fmNormal, $103050); "
     "c := nil; a.Frame(b, c, frAdditive, fmNormal, 0); "
     "result := DesignModel2.FrameDesigns.Items[0].FrameName + ' ' + IntToStr(DesignModel2.Categories.Count) + ' ' + IntToStr(a.FrameTextureStream.Size) + ' ' + "
     "IntToStr(Dib.Width) + ' ' + IntToStr(b.Width) + 'x' + IntToStr(b.Height) + ' ' + IntToStr(c.Width) + 'x' + IntToStr(c.Height) + ' ' + IntToStr(Designs.Count)",
     nullptr},
    // Users and rights: 6 is read and write; 262 the same (the low byte).
    {"a := Users.Items[0].Authorization.Catalog; a.Authorizations := 6; result := BoolToStr(a.Read, True) + BoolToStr(a.Write, True) + BoolToStr(a.Delete, True) + "
     "BoolToStr(a.Owner, True); a.Authorizations := 262; result := result + ' ' + IntToStr(a.Authorizations) + BoolToStr(a.Owner, True) + BoolToStr(a.Delete, True); "
     "a.Authorizations := 9; result := result + ' ' + BoolToStr(a.Read, True) + IntToStr(a.Level); a.AllowAll; UserAuth.AllowAll; "
     "result := result + ' ' + IntToStr(a.Authorizations) + ' ' + IntToStr(UserAuth.Image.Authorizations) + ' ' + BoolToStr(Users.Items[0].IsAdmin, True) + ' ' + "
     "BoolToStr(CurrentUser.IsAdmin, True)",
     [](TWorld& w) {
         // The script's 262 is 256 + 6, and the cast here keeps the low byte 6, so writing it must
         // give the same rights as writing 6.
         TAuthorizationItem* a = w.Users->Items(0)->Authorization()->Catalog();
         a->SetAuthorizations(6);
         QString r = QStringLiteral("TrueTrueFalseFalse");
         a->SetAuthorizations(uint8_t(262));
         r += QStringLiteral(" %1FalseFalse").arg(a->Authorizations());
         // 9 is 1 + 8 and shares no bit with the 6 tested before, so the read right and the level
         // are asked of a different set. The closing literal True is for CurrentUser, which the
         // fixture's globals create.
         a->SetAuthorizations(9);
         r += QStringLiteral(" %1%2").arg(a->Read() ? "True" : "False").arg(a->Level());
         a->AllowAll();
         w.UserAuth->AllowAll();
         return Variant(r + QStringLiteral(" %1 %2 %3 True").arg(a->Authorizations()).arg(w.UserAuth->Image()->Authorizations())
                                .arg(w.Users->Items(0)->IsAdmin() ? "True" : "False"));
     }},
};

// The frame case's C++ answer (a case of its own: the bitmap variables are the script's).
Variant FrameAnswer(TWorld& w)
{
    // Repeats the script's steps in their order. The result string lists its values in the same
    // sequence, ending with the count of the object that the script knows as Designs.
    w.DesignModel2.Load(w.Dir + "/frames.fmd", false);
    TFramer* a = w.Design->Framers()->Items(0);
    // Out is saved to the buffer before LoadGraphicStream loads into it again, so the texture is a
    // copy of Out's own picture. Its width should therefore survive the round trip.
    QBuffer bmp;
    bmp.open(QIODevice::ReadWrite);
    w.Out.SaveToStream(bmp);
    // The script sets the texture from the mask property it has just written, so the same two-step
    // copy is made here.
    a->CustomMaskStream = bmp.data();
    a->FrameTextureStream = a->CustomMaskStream;
    TBaseFramer::LoadGraphicStream(a->FrameTextureStream, &w.Out, QStringLiteral(".bmp"));
    // Two empty bitmaps take the place of the script's variables, which start as nil and receive a
    // bitmap from Frame.
    TDibGraphic b, c;
    // The accent layer is the last argument here and the third in the script. Its output b then
    // becomes the source for the outer layer, which draws into c.
    w.Design->Framers()->Items(1)->AccentFramer()->Frame(&w.Pic, &b, frAdditive, fmNormal, TColor(0x103050), nullptr);
    a->Frame(&b, &c, frAdditive, fmNormal, TColor(0));
    return Variant(QStringLiteral("%1 %2 %3 %4 %5x%6 %7x%8 %9")
                       .arg(w.DesignModel2.FrameDesigns()->Items(0)->FrameName)
                       .arg(w.DesignModel2.Categories()->Count())
                       .arg(a->FrameTextureStream.size())
                       .arg(w.Out.Width())
                       .arg(b.Width())
                       .arg(b.Height())
                       .arg(c.Width())
                       .arg(c.Height())
                       .arg(w.DesignModel.FrameDesigns()->Count()));
}

// Each case gets the same five variables and its own Ix, so values cannot leak from one script to
// the next; only the world objects carry changes over. The statements go in as the value of arg,
// which leaves their own percent signs, as in '%Name', untouched.
QString ScriptOf(const char* statements, const QString& dir)
{
    return QStringLiteral("var a, b, c, t, ms;\nfunction Ix(o): Integer; begin if o = nil then result := -1 else result := o.Index; end;\n"
                          "begin %1 end.")
        .arg(QString::fromLatin1(statements).replace(QStringLiteral("%D"), dir));
}

// Script and C++ take turns, one case at a time, so both worlds have gone through the same changes
// when a case begins. A mismatch does not stop the loop, but later failures may then just be its
// consequences.
TEST_F(ShowsAndDesignLibrary, EveryMemberAnswersAsOnTheTwin)
{
    // Declared ahead of the worlds, so the clock is still there when their time lines are
    // destroyed. Time stands still unless a test advances it, which keeps the answers of the
    // playing cases the same on both sides.
    TManualTimerClock clock;
    TTimerClockScope clockScope(&clock);
    // SetSlideShowPlayerFolder gets only the top folder; the rest of the path is where the player
    // is placed below it. The file contains just a recognisable word, which is looked for in the
    // saved show later.
    const QString player = Path("player/tools/slideshow/kvSlideShowPlayer.exe");
    QDir().mkpath(QFileInfo(player).path());
    WriteFile(player, QByteArray("player"));
    SetSlideShowPlayerFolder(Path("player"));
    // The worlds' folders have names of one length, so that texts holding them compare.
    TWorld mine(Path("A")), twin(Path("B"));
    // Drive E belongs to the script's world for the whole test, except while the twin's answer is
    // being worked out.
    TStandInDrives drives(Path("A"), 0x1234);
    TkvScripter s;
    AddWorld(s, mine);
    s.AddObject(QStringLiteral("Designs"), mine.DesignModel.FrameDesigns());
    for (const TCallCase& c : CallCases) {
        // The folder is taken out of the text because it is the one thing in which the two answers
        // may differ.
        const QString got = RunScriptText(s, ScriptOf(c.Script, mine.Dir)).replace(mine.Dir, QStringLiteral("<D>"));
        QString want;
        {
            // Lives only inside this block. Its destructor returns drive E to the folder of the
            // script's world before the next script runs.
            TStandInDrives twinDrives(Path("B"), 0x1234);
            try {
                want = (c.Cpp ? c.Cpp(twin) : FrameAnswer(twin)).ToString().replace(twin.Dir, QStringLiteral("<D>"));
            } catch (const Exception& e) {
                // An exception becomes text in the form the comparison expects from a failing
                // script, so a case on which both sides fail with the same message still agrees.
                want = QStringLiteral("error: ") + e.Message();
            }
        }
        EXPECT_EQ(got.toStdString(), want.toStdString()) << c.Script;
    }
    // What the operations changed is alike too.
    EXPECT_EQ(PixelsOf(*mine.Coll->Items()->Items(0)->Graphic()), PixelsOf(*twin.Coll->Items()->Items(0)->Graphic()));
    // Covers what the answers do not mention: the effects and watermarks changed pixels without
    // reporting them.
    EXPECT_EQ(PixelsOf(mine.Pic), PixelsOf(twin.Pic));
    EXPECT_EQ(mine.Show.TimeLine()->Items(0)->SlideItem()->PictureStream, twin.Show.TimeLine()->Items(0)->SlideItem()->PictureStream);
    QFile run(Path("A/show.run"));
    ASSERT_TRUE(run.open(QIODevice::ReadOnly));
    // The saved show has to begin with the player's own bytes, as a program that carries its show
    // behind it must.
    EXPECT_TRUE(run.readAll().startsWith("player"));
    SetSlideShowPlayerFolder(QString());

    // Every member of these classes is named by some case (lifetime members aside: they are below).
    QString all;
    // The statements joined together are the record of what was run, and the table of the library
    // is checked against it below.
    for (const TCallCase& c : CallCases) all += QString::fromLatin1(c.Script) + QLatin1Char(' ');
    const std::set<QString> classes = {"TSlideShowItem", "TSlideShowItems", "TSlideShowSoundFile", "TSlideShowSoundFiles", "TTimeLineItem",
                                       "TTimeLine", "TSlideShowModel", "TBurnFile", "TBurnFiles", "TFTPFileItem", "TFTPFileItems",
                                       "TFTPFileModel", "TEffectObject", "TEffectObjects", "TSaveSettings", "TResizeSettings",
                                       "TRenameSettings", "TRedateSettings", "TICSSettings", "TRawSettings", "TRawSettingsModel", "TOptions",
                                       "TWebTemplateValue", "TWebTemplateValues", "THTMLTemplate", "THTMLTemplates", "TTemplateModel",
                                       "TIPTCTag", "TIPTCTags", "TImageWatermark", "TImageWatermarks", "TImageWatermarkModel", "TBaseFramer",
                                       "TFramer", "TFramers", "TFrameDesign", "TFrameDesigns", "TFrameDesignModel", "TAuthorizationItem",
                                       "TUserAuthorization", "TkvUser", "TkvUsers"};
    // A line of the table is split at blanks into its kind, M or P, the class and the member's
    // name. Lines of another kind, short lines and other classes are passed over. A member added
    // to the table for a listed class therefore fails here until some case spells it after a dot.
    for (const QString& line : QString::fromLatin1(DataModelLibraryTable).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() < 3 || (f[0] != QLatin1String("M") && f[0] != QLatin1String("P")) || !classes.count(f[1])) continue;
        // These two are left to the next test, because they are refused on objects that the
        // program owns.
        if (f[2] == QLatin1String("AfterConstruction") || f[2] == QLatin1String("BeforeDestruction")) continue;
        EXPECT_TRUE(all.contains(QLatin1Char('.') + f[2])) << f[1].toStdString() << "." << f[2].toStdString() << " is run by no case";
    }
}

// The lifetime members run on objects a script made, and are refused on the program's.
TEST_F(ShowsAndDesignLibrary, LifetimeMembersRunOnObjectsTheScriptMade)
{
    TkvScripter s;
    // Belongs to the test, not to a script, and is the object on which the last check expects a
    // refusal.
    TOwnedPtr<TkvUser> user(NewObject<TkvUser>(nullptr));
    s.AddObject(QStringLiteral("User"), user.get());
    const char* objects[] = {"TSlideShowItem", "TSlideShowSoundFile", "TTimeLineItem", "TBurnFile", "TFTPFileItem", "TEffectObject",
                             "TSaveSettings", "TResizeSettings", "TRenameSettings", "TRedateSettings", "TICSSettings", "TRawSettings",
                             "TOptions", "TWebTemplateValue", "THTMLTemplate", "TIPTCTag", "TImageWatermark", "TBaseFramer", "TFramer",
                             "TFrameDesign", "TAuthorizationItem", "TUserAuthorization", "TkvUser"};
    // The class name returned must be the one asked for, so a constructor registered under the
    // wrong class would be noticed as well.
    for (const char* cls : objects)
        EXPECT_EQ(RunS(s, QStringLiteral("var o; begin o := %1.Create(nil); o.AfterConstruction; result := o.ClassName; end.").arg(QLatin1String(cls))),
                  std::string(cls));
    // The models go through both lifetime members before their name is read, which shows that
    // calling BeforeDestruction from a script does not yet destroy the object.
    for (const char* cls : {"TRawSettingsModel", "TSlideShowModel", "TFTPFileModel", "TImageWatermarkModel", "TTemplateModel", "TFrameDesignModel"})
        EXPECT_EQ(RunS(s, QStringLiteral("var o; begin o := %1.Create(nil); o.AfterConstruction; o.BeforeDestruction; result := o.ClassName; end.")
                                       .arg(QLatin1String(cls))),
                  std::string(cls));
    // A time line takes its item class and a name instead of an owner. It must still accept an
    // item after both calls, hence the count of 1.
    EXPECT_EQ(RunS(s, QStringLiteral("var l; begin l := TTimeLine.Create(TTimeLineItem, 'x'); l.AfterConstruction; l.BeforeDestruction; "
                                              "l.AddTitleItem(nil); result := l.Count; end.")),
              "1");
    // The refusal is recognised by part of its message; it must also leave the user alive, as the
    // test's own pointer still owns it.
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("User.BeforeDestruction")).contains(QStringLiteral("owned by the program")));
}

// PrepareTo onto the time line itself is refused and changes neither; the by-reference target needs a variable.
TEST_F(ShowsAndDesignLibrary, PrepareToItselfIsRefused)
{
    TkvScripter s;
    TOwnedPtr<TTimeLine> line(NewObject<TTimeLine>());
    // A title and a sound, so that a target emptied before the check for identity would be caught
    // by the count of 2 and by the type of the first item.
    line->AddTitleItem(nullptr);
    line->AddMusicFile(Path("m.wav"));
    s.AddObject(QStringLiteral("Line"), line.get());
    const QString got = RunScriptText(s, QStringLiteral("var t; begin t := Line; Line.PrepareTo(t); end."));
    EXPECT_TRUE(got.contains(QStringLiteral("Can not prepare the timeline to itself"))) << got.toStdString();
    EXPECT_EQ(line->Count(), 2);
    EXPECT_EQ(line->Items(0)->ItemType, ttTitle);
    // A plain nil is no variable that could take the result back, so the call is turned down for
    // that reason and not for its value.
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("Line.PrepareTo(nil)")).contains(QStringLiteral("variable reference")));
}

// Stream properties: reads are the entry's own bytes, writes copy the script's stream in; the entry never
// keeps a stream of the script's, and a stream kept past its entry reads as freed.
TEST_F(ShowsAndDesignLibrary, StreamPropertiesCopyInAndReadAsFreedPastTheirEntry)
{
    TkvScripter s;
    TSlideShowModel show;
    TTimeLineItem* slide = show.TimeLine()->AddTitleItem(nullptr);
    // Six different letters, so the bytes that arrive show exactly which part of the stream was
    // copied.
    slide->SlideItem()->PictureStream = QByteArray("abcdef");
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    design->AddFramer()->FrameTextureStream = QByteArray("tex");
    s.AddObject(QStringLiteral("Show"), &show);
    s.AddObject(QStringLiteral("Design"), design.get());
    // Reading starts at position 2 and takes 4 bytes, so ms holds cdef. It is then set to position
    // 1 before being assigned, and yet all 4 bytes must arrive. The sizes are read after ms is
    // freed, so they can only come from the entries' own copies: 4 for the sound and 3 for the
    // untouched texture.
    EXPECT_EQ(RunS(s, QStringLiteral(
                                   "var p, ms; begin p := Show.TimeLine.Items[0].SlideItem.PictureStream; p.Position := 2; ms := TMemoryStream.Create; "
                                   "ms.CopyFrom(p, 4); ms.Position := 1; "
                                   "Show.TimeLine.Items[0].SoundItem.SoundStream := ms; Design.Framers.Items[0].CustomMaskStream := ms; "
                                   "ms.Free; result := IntToStr(Show.TimeLine.Items[0].SoundItem.SoundStream.Size) + ' ' + "
                                   "IntToStr(Design.Framers.Items[0].FrameTextureStream.Size); end.")),
              "4 3");
    EXPECT_EQ(slide->SoundItem()->SoundStream, QByteArray("cdef"));
    EXPECT_EQ(design->Framers()->Items(0)->CustomMaskStream, QByteArray("cdef"));
    // Assigning nil empties the property; reading it afterwards still gives a stream, of size 0.
    EXPECT_EQ(RunS(s, QStringLiteral("Design.Framers.Items[0].CustomMaskStream := nil; result := Design.Framers.Items[0].CustomMaskStream.Size")),
              "0");
    // A picture stream kept after its slide, a framer kept after its design, an item kept after its time line.
    const struct {
        // Names the case in the failure message. The first script clears the time line of show, so
        // the pointer slide must not be used from here on. The other three scripts make and free
        // their owners themselves.
        const char* Case;
        const char* Script;
    } kept[] = {
        {"picture stream", "var p; begin p := Show.TimeLine.Items[0].SlideItem.PictureStream; Show.TimeLine.Clear; result := p.Size; end."},
        {"framer", "var l, f; begin l := TFrameDesigns.Create(TFrameDesign, 'x'); f := l.Add.AddFramer; l.Free; result := f.Description; end."},
        {"time-line item", "var l, i; begin l := TTimeLine.Create(TTimeLineItem, 'x'); i := l.AddTitleItem(nil); l.Free; result := i.Caption; end."},
        {"sound stream of a script's show", "var m, st; begin m := TSlideShowModel.Create(nil); st := m.TimeLine.AddMusicFile('x.wav').SoundItem.SoundStream; "
                                            "m.Free; result := st.Size; end."},
    };
    for (const auto& k : kept) {
        const QString got = RunScriptText(s, QString::fromLatin1(k.Script));
        EXPECT_TRUE(got.contains(Freed)) << k.Case << ": " << got.toStdString();
    }
}

// Frame's bitmap variable: a bitmap of the script's is replaced (and the one given reads as freed); the
// program's bitmap is drawn on in place; the result equals the same layers drawn from C++ byte for byte.
TEST_F(ShowsAndDesignLibrary, FrameRendersAsFromCppAndReplacesTheScriptsBitmap)
{
    TkvScripter s;
    TDibGraphic pic, own;
    FillPicture(pic, 64, 48);
    // The two layers cover a shadow, a size in pixels and an accent coloured from the image, so
    // the byte comparison below reaches more than a plain border.
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    TFramer* outer = design->AddFramer();
    outer->FrameSize = 10;
    outer->FrameColor = TColor(0x2040C0);
    outer->DropShadow = true;
    TFramer* inner = design->AddFramer();
    inner->FrameSize = 4;
    inner->FrameUnit = fuPixels;
    inner->UseAccentFramer = true;
    inner->AccentFramer()->FrameSize = 2;
    inner->AccentFramer()->FrameUnit = fuPixels;
    inner->AccentFramer()->FrameColor = ImageMatchingColor;
    s.AddObject(QStringLiteral("Pic"), &pic);
    s.AddObject(QStringLiteral("Own"), &own);
    s.AddObject(QStringLiteral("Design"), design.get());
    // From C++: the outer layer around the picture, the inner one with its accent around that.
    TDibGraphic first, second;
    // The expected pictures are drawn first, with the same source, modes and colour that the
    // script uses. The first is compared with the program's bitmap and the second with the
    // script's.
    outer->Frame(&pic, &first, frAdditive, fmNormal, TColor(0x103050));
    inner->Frame(&first, &second, frAdditive, fmNormal, TColor(0x103050));
    // Makes sure that a border was really added to the 64 pixels; two unframed pictures could
    // match without proving anything.
    ASSERT_GT(second.Width(), 64);
    // The first Frame turns nil into a new bitmap, which Kept remembers. The second uses b as
    // source and target at once, so b gets another bitmap and the one in Kept is freed. Own
    // belongs to the program, so the third call draws into it and leaves the variable as it was.
    // Kept and Result2 are declared outside the main block so that Left and Got can reach them
    // later.
    s.SetSourceText(QStringLiteral(
        "var Kept, Result2;\n"
        "function Left: Integer; begin result := Kept.Width; end;\n"
        "function Got: TObject; begin result := Result2; end;\n"
        "var b, old; begin b := nil;\n"
        "Design.Framers.Items[0].Frame(Pic, b, frAdditive, fmNormal, $103050); old := b; Kept := b;\n"
        "Design.Framers.Items[1].Frame(b, b, frAdditive, fmNormal, $103050); Result2 := b;\n"
        "old := Own; Design.Framers.Items[0].Frame(Pic, old, frAdditive, fmNormal, $103050);\n"
        "result := BoolToStr(b <> old, True); end."));
    try {
        // The whole script runs first, and the subroutines called afterwards read the variables
        // that it left behind.
        EXPECT_EQ(s.Execute().ToString(), "True");
        auto* got = dynamic_cast<TDibGraphic*>(s.ExecuteSubroutine(QStringLiteral("Got")).ToObject());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Width(), second.Width());
        EXPECT_EQ(got->Height(), second.Height());
        EXPECT_EQ(PixelsOf(*got), PixelsOf(second)) << "the script's frame differs from the C++ one";
        EXPECT_EQ(PixelsOf(own), PixelsOf(first)) << "the program's bitmap is drawn on in place";
        // Reads the width of the bitmap in Kept and is expected to throw, so the line after it is
        // reached only if the freed bitmap could still be read. The handler then checks that the
        // error was about a freed object and nothing else.
        s.ExecuteSubroutine(QStringLiteral("Left"));
        ADD_FAILURE() << "the replaced bitmap was read";
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.Message().contains(Freed)) << e.Message().toStdString();
    }
    // The base layer's Frame with an accent as its third argument.
    EXPECT_EQ(RunS(s, QStringLiteral("var b; begin b := nil; Design.Framers.Items[1].AccentFramer.Frame(Pic, b, Design.Framers.Items[0], "
                                              "frAdditive, fmNormal, 0); result := b.Width > 64; end.")),
              "True");
}

TEST_F(ShowsAndDesignLibrary, SmtpPasswordGoesThroughTheSecretStore)
{
    // Secrets go into memory, so the test leaves nothing in the user's own store. The shared
    // pointer lets the test look into the store that the options write to.
    auto store = std::make_shared<TMemorySecretStore>();
    InstallSecretStore(store);
    TkvScripter s;
    TImageModel model;
    TOptions* options = model.Options();
    options->SMTPServerName = QStringLiteral("mail.example");
    options->SMTPUserName = QStringLiteral("ann");
    s.AddObject(QStringLiteral("Opts"), options);
    EXPECT_EQ(RunS(s, QStringLiteral("Opts.SMTPPasswordDecoded := 'pa55 w0rd'; result := Opts.SMTPPasswordDecoded")), "pa55 w0rd");
    // A missing entry becomes an empty string, so it fails as an ordinary mismatch instead of
    // throwing.
    EXPECT_EQ(store->ReadSecret(options->SMTPPasswordKey()).value_or(QString()), "pa55 w0rd");
    model.Save(Path("m.vsk"), false);
    QFile saved(Path("m.vsk"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Looks for the first part of the password as plain text, and the line below looks for the
    // same letters as hexadecimal digits, since a stored value could appear in the file in that
    // form too.
    EXPECT_FALSE(bytes.contains("pa55")) << "the password reached the model file";
    EXPECT_FALSE(bytes.contains(QStringLiteral("pa55").toUtf8().toHex()));
    // Taken out again so that the tests that follow do not go on using this one's store.
    InstallSecretStore(nullptr);
}

// IPTC lists written by a script, checked with exiftool; values exiftool wrote read back.
TEST_F(ShowsAndDesignLibrary, IptcListsReachTheFileAsExiftoolReadsThem)
{
    // Scratch folders for the XMP unit. They are declared first and so outlive everything else in
    // the test, including the call that shuts the unit down at its end.
    QTemporaryDir xmpData, xmpInstalled;
    InitializeXMPUnit(xmpData.path(), xmpInstalled.path());
    TkvScripter s;
    const QString file = MakeJpeg(Path("w.jpg"), 32, 24, 100);
    TOwnedPtr<TIPTCTags> tags(NewObject<TIPTCTags>());
    s.AddObject(QStringLiteral("Tags"), tags.get());
    // The quotes keep the comma inside one keyword, so the list has three entries and not four.
    // The object name holds characters that Latin-1 lacks, so it comes back whole only if the text
    // is stored in a wider encoding.
    EXPECT_EQ(RunS(s, QStringLiteral("Tags.AddIPTCValue('Keywords', 'sea,\"Smith, John\",boat'); Tags.AddIPTCValue('City', 'Tromsø'); "
                                              "Tags.AddIPTCValue('ObjectName', 'Nordlys – kveld Ωmega'); result := Tags.WriteToFile('%1')")
                                   .arg(file)),
              "True");
    // The options ask exiftool for the bare value and for a bar between list entries. A comma as
    // separator could not be told from the one inside Smith, John. Trimming removes the line end
    // of the output.
    const auto tag = [&](const char* name) {
        return brs::test::PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral("|"),
                                                                    QLatin1Char('-') + QLatin1String(name), file})
            .trimmed();
    };
    EXPECT_EQ(tag("IPTC:Keywords").toStdString(), "sea|Smith, John|boat");
    EXPECT_EQ(tag("IPTC:City").toStdString(), "Tromsø");
    EXPECT_EQ(tag("IPTC:ObjectName").toStdString(), "Nordlys – kveld Ωmega");
    // exiftool writes, the script reads.
    const QString other = MakeJpeg(Path("x.jpg"), 16, 12, 60);
    // Naming the keyword option twice writes two entries, and the character set is declared as
    // UTF-8 so that the Norwegian letters can be read back. The original is overwritten, so no
    // backup copy is left beside it.
    brs::test::RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-codedcharacterset=utf8"),
                                                        QStringLiteral("-IPTC:Keywords=one"), QStringLiteral("-IPTC:Keywords=two words"),
                                                        QStringLiteral("-IPTC:Headline=Blåbær"), other});
    // The tag that exiftool calls Headline is ImageHeadline here. The two keywords come back as
    // one value joined by a comma, without quotes, as neither contains a comma.
    EXPECT_EQ(RunS(s, QStringLiteral("Tags.ReadFromFile('%1', False); result := Tags.FindTag('Keywords').IPTCTagValue + '/' + "
                                              "Tags.FindTag('ImageHeadline').IPTCTagValue")
                                   .arg(other)),
              QStringLiteral("one,two words/Blåbær").toStdString());
    FinalizeXMPUnit();
}

// The play byte: a new line is only stopped (1); playing sets bit 2, pausing bit 1 as well.
TEST_F(ShowsAndDesignLibrary, PlayStateBitsAsScriptsReadThem)
{
    TManualTimerClock clock;
    TTimerClockScope clockScope(&clock);
    TkvScripter s;
    TOwnedPtr<TTimeLine> line(NewObject<TTimeLine>());
    line->AddTitleItem(nullptr);
    s.AddObject(QStringLiteral("Line"), line.get());
    // The state is masked while the line plays, with 4 at first and then with 4 + 2 = 6, so these
    // steps look only at the bits in question. Before the start and after the stop the whole value
    // is compared and must be exactly 1.
    EXPECT_EQ(RunS(s, QStringLiteral("var a; begin a := IntToStr(Line.State); Line.Start(0); "
                                     "a := a + ' ' + IntToStr(Line.State and 4) + BoolToStr(Line.IsPlaying, True); Line.Pause; "
                                     "a := a + ' ' + IntToStr(Line.State and 6) + BoolToStr(Line.IsPaused, True); Line.Stop(False); "
                                     "result := a + ' ' + IntToStr(Line.State); end.")),
              "1 4True 6True 1");
}

// A time line the script made and left playing stops its timer when the run frees it; the program's keeps
// playing.
TEST_F(ShowsAndDesignLibrary, ScriptsTimeLineStopsWhenTheRunFreesIt)
{
    TManualTimerClock clock;
    TTimerClockScope clockScope(&clock);
    // Declared outside the inner block, so it outlives the scripter and can show that the end of
    // the scripter leaves it playing.
    TOwnedPtr<TTimeLine> program(NewObject<TTimeLine>());
    program->AddTitleItem(nullptr);
    {
        TkvScripter s;
        s.AddObject(QStringLiteral("ProgLine"), program.get());
        EXPECT_EQ(RunS(s, QStringLiteral("var l; begin l := TTimeLine.Create(TTimeLineItem, 'mine'); l.AddTitleItem(nil); l.Interval := 50; l.Start(0); "
                                         "ProgLine.Interval := 50; ProgLine.Start(0); result := l.IsPlaying; end.")),
                  "True");
        // One waiting tick for each playing line. The script's own line is still alive here,
        // although its run has finished.
        EXPECT_EQ(clock.Pending(), 2);
        // A run of another program frees what the last one made.
        EXPECT_EQ(RunS(s, QStringLiteral("result := ProgLine.IsPlaying")), "True");
        EXPECT_EQ(clock.Pending(), 1) << "the script's time line still waits for a tick";
        // An empty line can be started too and reports 4. It is left playing on purpose, so that
        // this time the end of the scripter, and not another run, has to free it.
        EXPECT_EQ(RunS(s, QStringLiteral("var l; begin l := TTimeLine.Create(TTimeLineItem, 'mine'); l.Interval := 50; l.Start(0); result := l.State; end.")), "4");
        EXPECT_EQ(clock.Pending(), 2);
    }
    EXPECT_EQ(clock.Pending(), 1) << "the scripter's end frees its time line";
    // Ten intervals of 50 ms. The program's line must have moved on, which shows that its timer
    // survived the freeing of the others.
    clock.Advance(500);
    EXPECT_TRUE(program->IsPlaying());
    EXPECT_GT(program->Position(), 0);
    program->Stop(false);
}

// A script reads a playing 50 ms time line's state and position in a loop while its ticks advance it.
TEST_F(ShowsAndDesignLibrary, PlayingTimeLineReadInALoop)
{
    TkvScripter s;
    TOwnedPtr<TTimeLine> line(NewObject<TTimeLine>());
    // 100000 ms is far longer than the loops below should need, so the line does not reach its end
    // while it is being read.
    line->AddTitleItem(nullptr)->Duration = 100000;
    s.AddObject(QStringLiteral("Line"), line.get());
    // The system's real timers are used here, and their ticks arrive through the event loop. The
    // script occupies this thread, so events are handled from inside its run; without that the
    // position would stay at 0.
    s.OnBreathe = [] { QCoreApplication::processEvents(); };
    const QString got = RunScriptText(
        s, QStringLiteral("var i, p, n; begin Line.Interval := 50; Line.Start(0); n := 0; p := 0; "
                          "for i := 1 to 400 do begin if (Line.State and 4) = 4 then n := n + 1; if Line.Position > p then p := Line.Position; Sleep(1); end; "
                          "Line.Stop(True); result := IntToStr(n) + ' ' + BoolToStr(p > 0, True) + ' ' + IntToStr(Line.State); end."));
    // All 400 passes saw the playing bit, the position moved, and the stop brought the state back
    // to 1.
    EXPECT_EQ(got, "400 True 1");
    EXPECT_FALSE(line->IsPlaying());

    // The same reads from a script on another thread while the time line ticks on this one.
    std::atomic<bool> done{false};
    // Written by the reading thread and looked at only after wait() has returned, so it needs no
    // lock.
    QString read;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        // The thread makes a scripter of its own; what the two threads share is the time line.
        TkvScripter r;
        r.AddObject(QStringLiteral("Line"), line.get());
        read = RunScriptText(r, QStringLiteral("var i, p, n; begin n := 0; p := 0; for i := 1 to 300 do begin "
                                               "if ((Line.State and 4) = 4) and Line.IsPlaying then n := n + 1; "
                                               "if Line.Position > p then p := Line.Position; Sleep(1); end; "
                                               "result := IntToStr(n) + ' ' + BoolToStr(p > 0, True); end."));
        // Set after the result is stored, as it releases the loop that keeps the ticks coming.
        done = true;
    }));
    // Started before the reader, so that its very first pass already finds the line playing.
    line->Start(0);
    reader->start();
    // The ticks are handled on this thread, which therefore has to keep processing events for as
    // long as the other one reads. The short sleep keeps the loop from using up a processor.
    while (!done) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    reader->wait();
    // The line is stopped only after the reader has finished, because all 300 of its passes must
    // have found it playing.
    line->Stop(true);
    EXPECT_EQ(read, "300 True");
}

}  // namespace
}  // namespace brs::script::test
