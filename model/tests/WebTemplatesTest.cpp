// Web templates beyond their data: text replacement in pages, the template's fingerprint, template files and
// the default template, damaged files, and the blank thumbnail GIF (its bytes assembled by hand, read by peer
// tools).
#include "testing/PeerTool.h"
#include "ModelTestSupport.h"

#include "foundation/settings/omPublic.h"

#include <QImage>
#include <QProcess>

namespace brs::test {

namespace {

using WebTemplates = DataModelTest;

using TTemplate = TOwnedPtr<THTMLTemplate>;
// The null argument leaves the template outside any list, so the owning pointer alone frees it at
// the end of the test or loop pass.
TTemplate NewTemplate() { return TTemplate(NewObject<THTMLTemplate>(nullptr)); }

// The whole template as text. Tests take it before and after a call and compare the two, so a
// change to any property that is written out shows, not just the few checked by name.
QString TemplateText(THTMLTemplate& Template) { return Template.AsString(); }

// Output is decoded in the local 8-bit encoding and returned untrimmed, so callers either search
// in it or ask the tool for a format without a line end.
QString RunTool(const QString& Program, const QStringList& Arguments)
{
    return QString::fromLocal8Bit(RunPeerTool(Program, Arguments));
}

}  // namespace

// ---- Text replacement ----------------------------------------------------------------------------------------

TEST_F(WebTemplates, ParseToReplacesEachTagInListOrder)
{
    // Values are added in the order given, because the order decides the outcome. Lines go through
    // one ParseTo call and are compared with Expected line by line.
    struct TRow {
        const char* Case;
        std::vector<std::pair<QString, QString>> Values;
        QStringList Lines;
        QStringList Expected;
    };
    // The two order rows trace the same pair both ways. With %A first, "%A %B" becomes "%B %B" and
    // then "b b". With %B first, "%A" holds nothing to replace yet, and the "%B" that %A then puts
    // in stays, as its entry has already run.
    const TRow rows[] = {
        {"a bare % with an empty value is left alone", {{"%", ""}, {"%Name", "x"}}, {"100% %Name"}, {"100% x"}},
        {"a bare % with a value replaces", {{"%", "pct"}}, {"100%"}, {"100pct"}},
        {"<% and %> with blank values stay", {{"<%", "  "}, {"%>", ""}}, {"<% code %>"}, {"<% code %>"}},
        {"a tag in capitals replaces lower case", {{"%TITLE", "Trip"}}, {"<h1>%title</h1>", "%Title!"},
         {"<h1>Trip</h1>", "Trip!"}},
        {"later entries see earlier replacements", {{"%A", "%B"}, {"%B", "b"}}, {"%A %B"}, {"b b"}},
        {"earlier entries do not see later ones", {{"%B", "b"}, {"%A", "%B"}}, {"%A"}, {"%B"}},
        {"the tag is replaced with its delimiters", {{"[name]", "N"}}, {"[name] name"}, {"N name"}},
        {"every occurrence", {{"x", "yy"}}, {"xax", ""}, {"yyayy", ""}},
        {"an empty tag changes nothing", {{"", "z"}}, {"abc"}, {"abc"}},
    };
    for (const TRow& row : rows) {
        // A new value list for each row, since tags left from the row before would replace text in
        // this one.
        TOwnedPtr<TWebTemplateValues> values(NewObject<TWebTemplateValues>());
        for (const auto& [tag, value] : row.Values) values->AddTag(tag, value);
        TStringList lines;
        for (const QString& line : row.Lines) lines.Add(line);
        // The lines are rewritten in place, so the results are read back from the same list.
        values->ParseTo(&lines);
        QStringList out;
        for (int i = 0; i < lines.Count(); ++i) out << lines.Get(i);
        EXPECT_EQ(out, row.Expected) << row.Case;
    }
    TOwnedPtr<TWebTemplateValues> values(NewObject<TWebTemplateValues>());
    // A null list is accepted: the call has to return without touching anything.
    values->ParseTo(nullptr);
    TWebTemplateValue* first = values->AddTag(QStringLiteral("%Name"), QStringLiteral("1"));
    values->AddTag(QStringLiteral("%NAME"), QStringLiteral("2"));
    // Adding a tag that differs only in case makes a second entry instead of overwriting the
    // first. The lookup ignores case and gives the entry added first, here the one with value "1".
    EXPECT_EQ(values->Count(), 2);
    EXPECT_EQ(values->FindValue(QStringLiteral("%name")), first);
    EXPECT_EQ(values->FindValue(QStringLiteral("%other")), nullptr);
}

// ---- The fingerprint ---------------------------------------------------------------------------------------

TEST_F(WebTemplates, TheTagFollowsOnlyTheSettingsThatShapeThePictures)
{
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>());
    THTMLTemplates* list = model->HTMLTemplates();
    THTMLTemplate* base = list->Add();
    list->Add()->TemplateName = QStringLiteral("second");
    // The effect is needed by later rows: those for identities and for the effect value reach into
    // Items(0) of a copy of this template.
    base->BatchEffects()->Add()->SetEffect(efResize);
    const QString tag = base->Tag();
    ASSERT_FALSE(tag.isEmpty());
    // The fingerprint is itself an object written in text form, so two templates can be compared
    // by comparing strings.
    EXPECT_TRUE(tag.startsWith(QStringLiteral("object TTemplateTagModel")));

    // Reading it leaves the template, its place in the list and the model's mark as they were.
    model->SetModified(false);
    // Taken after the first Tag call and with the model's mark cleared, so the second call below
    // is the only thing that could alter the text, the list or the mark.
    const QString before = TemplateText(*base);
    EXPECT_EQ(base->Tag(), tag);
    EXPECT_EQ(list->Items(0), base);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_FALSE(model->Modified());
    EXPECT_EQ(TemplateText(*base), before);

    // Change is applied to a fresh copy of the base template; Same tells whether the copy's
    // fingerprint must still equal the base's or must differ from it.
    struct TRow {
        const char* Case;
        std::function<void(THTMLTemplate&)> Change;
        bool Same;
    };
    const TRow rows[] = {
        {"page texts", [](THTMLTemplate& t) { t.AlbumBody = "x"; t.ImageHeader.clear(); t.CSS = "b{}"; }, true},
        {"the name and the extension", [](THTMLTemplate& t) { t.TemplateName = "n"; t.HTMLExtension = ".html"; }, true},
        {"the page colours", [](THTMLTemplate& t) { t.ColorScheme3 = TColor(1); t.TemplateBackColor = TColor(2); }, true},
        {"resources", [](THTMLTemplate& t) { t.Resources()->New()->SetResourceName("logo"); }, true},
        {"scripts", [](THTMLTemplate& t) { t.PreScript()->Add("x := 1;"); }, true},
        {"identities",
         [](THTMLTemplate& t) {
             // The nested objects carry GUIDs of their own. Renewing all five shows that none of
             // them gets into the fingerprint; one left in would make equal settings look
             // different.
             t.GetNewGUID();
             t.ImageCaption()->GetNewGUID();
             t.FrameDesign()->GetNewGUID();
             t.BatchEffects()->Items(0)->SaveSettings()->GetNewGUID();
             t.BatchEffects()->Items(0)->RedateSettings()->GetNewGUID();
         },
         true},
        {"the pattern and the preview", [](THTMLTemplate& t) { t.Thumb()->SetGraphic(nullptr); }, true},
        {"the thumbnail size", [](THTMLTemplate& t) { t.ThumbSize = 120; }, false},
        {"an effect value", [](THTMLTemplate& t) { t.BatchEffects()->Items(0)->EffectValue = 3; }, false},
        {"another effect", [](THTMLTemplate& t) { t.PreBatchEffects()->Add()->SetEffect(efGray); }, false},
        {"the resize settings", [](THTMLTemplate& t) { t.ResizeSettings()->Width = 800; }, false},
        {"the square thumbnails", [](THTMLTemplate& t) { t.SquareThumbs = true; }, false},
    };
    for (const TRow& row : rows) {
        THTMLTemplate* other = list->Add();
        // Starting from a copy of the base makes the row's change the only difference in settings.
        // The copy stands third in the list, so the rows that expect equality also show that the
        // position does not count.
        other->Assign(base);
        row.Change(*other);
        if (row.Same) EXPECT_EQ(other->Tag(), tag) << row.Case;
        else EXPECT_NE(other->Tag(), tag) << row.Case;
        // Removing the copy brings the list back to its two templates before the next row and
        // before the model is saved.
        Free(other);
    }

    // Stable across a save and a load, once the load's steps for older files have run.
    base->PasseParToutWidth = -1;
    // Taken anew because the width was just changed, so the earlier fingerprint can't serve for
    // the comparison after loading.
    const QString loadedTag = base->Tag();
    const QString file = Scratch.filePath(QStringLiteral("model.brs"));
    model->Save(file, true);
    TOwnedPtr<TImageModel> loaded(NewObject<TImageModel>());
    loaded->Load(file, true);
    // Index 0 is the base template again, as the list keeps its order through the file.
    const QString again = loaded->HTMLTemplates()->Items(0)->Tag();
    EXPECT_EQ(again, loadedTag);
}

// ---- Template files --------------------------------------------------------------------------------------

TEST_F(WebTemplates, TemplateFilesAndTheDefaultTemplate)
{
    TTemplate t = NewTemplate();
    t->TemplateName = QStringLiteral("stored name");
    t->ThumbSize = 140;
    t->BatchEffects()->Add()->SetEffect(efGray);
    // Without a template there is nothing to store, and the answer is false rather than an
    // exception.
    EXPECT_FALSE(StoreTemplateToFile(Scratch.filePath("x.tem"), nullptr));
    const QString file = Scratch.filePath(QStringLiteral("My Gallery.tem"));
    ASSERT_TRUE(StoreTemplateToFile(file, t.get()));

    TTemplate read = NewTemplate();
    EXPECT_FALSE(LoadTemplateFromFile(file, nullptr));
    EXPECT_FALSE(LoadTemplateFromFile(Scratch.filePath("missing.tem"), read.get()));
    ASSERT_TRUE(LoadTemplateFromFile(file, read.get()));
    // The name comes from the file name without its extension, not from the "stored name" inside
    // the file. The GUID below, in contrast, is the stored one.
    EXPECT_EQ(read->TemplateName, QStringLiteral("My Gallery"));
    EXPECT_EQ(read->ThumbSize, 140);
    EXPECT_EQ(read->GUID(), t->GUID());
    ASSERT_EQ(read->BatchEffects()->Count(), 1);
    EXPECT_EQ(read->BatchEffects()->Items(0)->Effect(), efGray);

    // A file without templates.
    const QString empty = Scratch.filePath(QStringLiteral("empty.tem"));
    // The temporary model lives until the end of this statement, long enough to write a valid
    // model file whose template list is empty.
    TOwnedPtr<TImageModel>(NewObject<TImageModel>())->Save(empty, true);
    EXPECT_FALSE(LoadTemplateFromFile(empty, read.get()));
    // The failed load has not renamed the template to "empty", so the name is set only once a
    // template was found.
    EXPECT_EQ(read->TemplateName, QStringLiteral("My Gallery"));

    // The default template: none in the folder leaves the template; stored and read it comes back with the
    // default GUID.
    const QString folder = Scratch.filePath(QStringLiteral("defaults"));
    QDir().mkpath(folder);
    TTemplate kept = NewTemplate();
    kept->ThumbSize = 77;
    const QString keptText = TemplateText(*kept);
    ReadDefaultTemplate(folder, kept.get());
    // A folder without default.tem is no error: the template keeps its size of 77 and all other
    // text.
    EXPECT_EQ(TemplateText(*kept), keptText);

    StoreDefaultTemplate(folder, t.get());
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/default.tem")));
    ReadDefaultTemplate(folder, kept.get());
    // Reading the default replaces the GUID that was stored with the fixed one, unlike
    // LoadTemplateFromFile, which keeps it.
    EXPECT_EQ(kept->GUID(), QLatin1String(DefaultTemplateGUID));
    EXPECT_EQ(kept->ThumbSize, 140);
    // The stored name survives here. Were it taken from the file name, as for other template
    // files, it would be "default".
    EXPECT_EQ(kept->TemplateName, QStringLiteral("stored name"));
    EXPECT_EQ(kept->BatchEffects()->Count(), 1);
    // The folder does not exist, so nothing can be written. An exception getting out of this call
    // would fail the test.
    StoreDefaultTemplate(Scratch.filePath(QStringLiteral("no/such/folder")), t.get());  // swallowed
}

// Damaged and hostile files answer cleanly and change nothing.
TEST_F(WebTemplates, DamagedTemplateFilesChangeNothing)
{
    TTemplate t = NewTemplate();
    t->TemplateName = QStringLiteral("source");
    const QString good = Scratch.filePath(QStringLiteral("good.tem"));
    ASSERT_TRUE(StoreTemplateToFile(good, t.get()));
    const QByteArray bytes = Content(good);
    // The plain form of the same model, to damage inside the stream.
    TOwnedPtr<TImageModel> plainModel(NewObject<TImageModel>());
    // A template file is a whole model with the template in its list, so the model can load it
    // directly and save it again in the other form.
    plainModel->Load(good, true);
    const QString plainFile = Scratch.filePath(QStringLiteral("plain.tem"));
    plainModel->Save(plainFile, false);
    const QByteArray plain = Content(plainFile);
    QByteArray hugeCount = plain;
    // Only the first occurrence is renamed. Old and new name both have nine characters, so sizes
    // and offsets in the stream stay right and the unknown name is the only damage.
    const qsizetype at = hugeCount.indexOf("ThumbSize");
    // indexOf gives -1 when the name is absent; the replacement below needs a real position.
    ASSERT_GT(at, 0);
    hugeCount.replace(at, 9, "ThumbSizX");

    const struct {
        const char* Case;
        QByteArray Data;
    } rows[] = {
        {"empty", QByteArray()},
        {"cut short", bytes.left(bytes.size() / 2)},
        {"plain form cut short", plain.left(plain.size() - 40)},
        {"an unknown property", hugeCount},
        {"text", QByteArray("object TImageModel\r\n  HTMLTemplates = <\r\n  item\r\n  ThumbSize = 'x'\r\n  end>\r\nend\r\n")},
        {"noise", QByteArray(4096, '\xA5')},
    };
    const QString folder = Scratch.filePath(QStringLiteral("bad"));
    for (const auto& row : rows) {
        TTemplate target = NewTemplate();
        // A value set by hand, so that a load which resets or partly fills the template before
        // failing shows in the text comparison.
        target->ThumbSize = 99;
        const QString before = TemplateText(*target);
        const QString file = Put(Scratch.filePath(QStringLiteral("bad.tem")), row.Data);
        EXPECT_FALSE(LoadTemplateFromFile(file, target.get())) << row.Case;
        EXPECT_EQ(TemplateText(*target), before) << row.Case;

        Put(folder + QStringLiteral("/default.tem"), row.Data);
        // Set again for each row, because reading a damaged default is expected to empty this
        // entry; otherwise later rows would find it empty from the start.
        WriteToRegistry(QString(), QStringLiteral("DefaultTemplate"), Variant(QStringLiteral("t.tem")));
        ReadDefaultTemplate(folder, target.get());
        EXPECT_EQ(TemplateText(*target), before) << row.Case;
        // The fallback "?" differs from the expected empty string, so an entry that is missing can
        // be told from one that was emptied.
        EXPECT_EQ(ReadFromRegistry(QString(), QStringLiteral("DefaultTemplate"), Variant(QStringLiteral("?"))).ToString(),
                  QString())
            << row.Case;
    }
}

// ---- The blank thumbnail ---------------------------------------------------------------------------------------

TEST_F(WebTemplates, TheBlankThumbnailIsATransparentGIF)
{
    // The function puts its file name straight after the prefix, so the separator has to be part
    // of it.
    const QString prefix = Scratch.path() + QLatin1Char('/');
    QString size = QStringLiteral("?");
    // An empty prefix means no file: the returned name is empty and the size text becomes "0x0",
    // although a size of 100 was asked for. The "?" set before shows that the text is really
    // written.
    EXPECT_EQ(StoreBlankThumb(QString(), size, 100, nullptr, false, TColor(0xFFFFFF)), QString());
    EXPECT_EQ(size, QStringLiteral("0x0"));

    // A resource picture larger than the size widens or heightens the square.
    TOwnedPtr<THTMLResources> resources(NewObject<THTMLResources>(QStringLiteral("r"), nullptr));
    THTMLResource* wide = resources->New();
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(160, 80);
    wide->Picture()->SetGraphic(&picture);
    struct TRow {
        int Size;
        THTMLResource* Resource;
        TColor Color;
        const char* Text;
        int Width, Height;
    };
    // Each side is the larger of the size asked for and the picture's side. For the 160 by 80
    // picture, size 100 gives 160 by 100 and size 40 gives 160 by 80; without a picture the square
    // stays 100 by 100.
    const TRow rows[] = {{100, nullptr, TColor(0xFFFFFF), "100x100", 100, 100},
                         {100, wide, TColor(0x3FA7FF), "160x100", 160, 100},
                         {40, wide, TColor(0), "160x80", 160, 80}};
    for (const TRow& row : rows) {
        const QString file = StoreBlankThumb(prefix, size, row.Size, row.Resource, true, row.Color);
        EXPECT_EQ(file, prefix + QStringLiteral("tmbBlank.gif"));
        EXPECT_EQ(size, QLatin1String(row.Text));
        const QByteArray bytes = Content(file);

        // From the signature through the first image descriptor: a logical screen without a global colour
        // table whose colour resolution and size fields follow the one local map (a single colour: 1 bit);
        // the control extension with no delay, the transparency flag and index 0 (the only colour after the
        // maps are sorted by use); the descriptor at 0, 0 with a sorted local map of 2 entries. The loop
        // extension of the first frame is gone: the clean-up drops it from an image of one frame.
        TBytes g;
        g.Data = "GIF89a";
        // GIF stores width and height as two bytes, low byte first: 160 is A0 00. The three bytes
        // after them are the flags, the background index and the aspect ratio.
        g.Raw({row.Width & 0xFF, row.Width >> 8, row.Height & 0xFF, row.Height >> 8, 0x00, 0, 0});
        g.Raw({0x21, 0xF9, 4, 0x01, 0, 0, 0, 0});
        // The last byte, 0xA0, has bit 7 set for a local map and bit 5 for a sorted one; its low
        // three bits are 0, which stands for 2 to the power of 0 + 1, or 2 entries.
        g.Raw({0x2C, 0, 0, 0, 0, row.Width & 0xFF, row.Width >> 8, row.Height & 0xFF, row.Height >> 8, 0xA0});
        // Only the part up to the image descriptor is compared byte for byte. The map and the
        // packed pixels after it are checked through the decoders below.
        EXPECT_EQ(bytes.left(g.Data.size()).toHex(' '), g.Data.toHex(' ')) << row.Text;
        EXPECT_FALSE(bytes.contains("NETSCAPE2.0"));
        // The semicolon, 0x3B, is the GIF trailer, so the file was written to its end.
        EXPECT_TRUE(bytes.endsWith(';'));

        QImage image(file);
        ASSERT_FALSE(image.isNull()) << row.Text;
        EXPECT_EQ(image.size(), QSize(row.Width, row.Height));
        // Counts pixels with any alpha above zero. The picture counts as blank only if there are
        // none, whatever colour the map holds.
        int opaque = 0;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) opaque += qAlpha(argb.pixel(x, y)) != 0;
        EXPECT_EQ(opaque, 0) << row.Text;

        // The peers read it alike.
        const QString info = RunTool(QStringLiteral("gifsicle"), {QStringLiteral("--info"), file});
        EXPECT_TRUE(info.contains(QStringLiteral("logical screen %1x%2").arg(row.Width).arg(row.Height))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("transparent 0"))) << info.toStdString();
        const QString text = RunTool(QStringLiteral("giftext"), {file});
        EXPECT_TRUE(text.contains(QStringLiteral("Width = %1, Height = %2").arg(row.Width).arg(row.Height)))
            << text.toStdString();
        // The format string has no line end, so the output can be compared whole; "false" says
        // that the picture has transparency.
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %[opaque]"), file}),
                  QStringLiteral("%1 %2 false").arg(row.Width).arg(row.Height));
    }
}

// A size that is not positive, without a larger picture, is refused by name; no file is left.
TEST_F(WebTemplates, ABlankThumbnailOfNoSizeIsRefused)
{
    const QString prefix = Scratch.path() + QLatin1Char('/');
    for (const int size : {0, -5}) {
        SCOPED_TRACE(size);
        QString text;
        try {
            StoreBlankThumb(prefix, text, size, nullptr, false, TColor(0xFFFFFF));
            // Reached only when the call returns normally, so a size that is accepted by mistake
            // fails the test instead of passing silently.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("size must be positive"))) << e.Message().toStdString();
        }
        // Checked after each size, so the refusal must come without a file being left, for 0 as
        // well as for -5.
        EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("tmbBlank.gif")));
    }
}

// The frame step on its own: the loop on the first frame only, the delay in hundredths.
TEST_F(WebTemplates, AddingGIFFramesSetsLoopDelayAndTransparency)
{
    // One image collects the frames of all rows, so the index returned for each must equal the row
    // number.
    TGIFImage gif;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // At 24 bits a pixel takes three bytes, so column x starts 3 * x bytes into its row.
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            // The single black pixel gets a colour index different from the white ones, which lets
            // the test tell which pixel the transparent colour was taken from.
            p[0] = p[1] = p[2] = y == 2 && x == 0 ? 0 : 255;  // the bottom-left pixel black
        }
    const struct {
        int Delay;
        bool Transparent;
        // Milliseconds divided by ten, with halves going to the even number: 125 gives 12.5 and so
        // 12, 135 gives 13.5 and so 14. A delay of 4 falls to 0 and 6 rises to 1.
        int Hundredths;
    } rows[] = {{0, false, 0}, {125, true, 12}, {135, false, 14}, {4, true, 0}, {6, false, 1}};
    for (int i = 0; i < int(std::size(rows)); ++i) {
        EXPECT_EQ(AddGIFFrame(gif, bitmap, rows[i].Delay, rows[i].Transparent), i);
        TGIFSubImage* frame = gif.Images()->Frame(i);
        ASSERT_TRUE(frame->ControlExtension) << i;
        EXPECT_EQ(frame->ControlExtension->DelayTime(), rows[i].Hundredths) << i;
        EXPECT_EQ(frame->ControlExtension->TransparentColorFlag(), rows[i].Transparent) << i;
        // The transparent colour is that of the bottom-left pixel, column 0 of row 2. It is
        // compared by index, since the order of the colours in the map isn't fixed here.
        if (rows[i].Transparent) EXPECT_EQ(frame->ControlExtension->TransparentIndex(), frame->PixelIndex(0, 2)) << i;
        int loops = 0;
        for (int e = 0; e < frame->Extensions()->ItemCount(); ++e)
            loops += dynamic_cast<TGIFAppExtNSLoop*>(frame->Extensions()->Extension(e)) != nullptr;
        // The loop applies to the whole animation, so a second one on a later frame would be
        // wrong.
        EXPECT_EQ(loops, i == 0 ? 1 : 0) << i;
    }
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(gif.Images()->Frame(0)->Extensions()->Extension(0));
    ASSERT_TRUE(loop);
    // In the Netscape loop extension a count of 0 means repeating without end.
    EXPECT_EQ(loop->LoopCount, 0);
}

}  // namespace brs::test
