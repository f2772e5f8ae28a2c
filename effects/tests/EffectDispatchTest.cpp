// The dispatch of an effect object to the processor: one table over every kind, each applied through
// TEffectObject::Apply on a generated picture with an undo-on processor, with the hint its operation
// stores and the effect of its arguments (compared with the operation called directly with the arguments
// the step stands for); the temporary processor; the commands by their change to the file.
#include "EffectTestSupport.h"

#include "effects/uEffectDispatch.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnMisc.h"

namespace brs::test {

namespace {

class EffectDispatch : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        EffectHooks().Frame = [](TFrameDesign& Design, TDibGraphic& Source, TDibGraphic& Result, TOptions&, TImageItem*,
                                 const TVavuvuroProgressEvent&) {
            // The result grows by one pixel a side for each framer and takes nothing from the
            // source's pixels. A 40 x 30 picture with one framer becomes 42 x 32, so the size
            // alone tells how many framers arrived.
            const int border = Design.Framers()->Count();
            Result.NewImage(Source.Width() + 2 * border, Source.Height() + 2 * border, ifTrueColor, nullptr, 72, 72);
        };
    }
};

using TStep = std::function<void(TEffectObject&)>;
using TReference = std::function<void(TEffectProcessor&, TImageItem*)>;

// Builds a step of Kind and lets Set fill in its arguments, after the kind is set. The caller owns
// the step; in Step(...)->Apply(...) the temporary lives until the end of the full expression, so
// it outlasts the call.
TOwnedPtr<TEffectObject> Step(TEffect Kind, const TStep& Set)
{
    TOwnedPtr<TEffectObject> e(NewObject<TEffectObject>(nullptr));
    e->SetEffect(Kind);
    // Rows without arguments pass {}, an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (Set) Set(*e);
    return e;
}

// Sets EffectValue.
TStep V(double Value)
{
    // Captured by value, since the returned function is called long after V has returned.
    return [Value](TEffectObject& e) { e.EffectValue = Value; };
}

// The caller owns the levels. The rows hand them on as a raw pointer, so the owner has to live as
// long as the steps and reference calls that use them.
TOwnedPtr<TAutoLevelColorValues> LevelsOf(int Red, int Green, int Blue)
{
    TOwnedPtr<TAutoLevelColorValues> levels(NewObject<TAutoLevelColorValues>());
    levels->SetLevel(alcRed, Red);
    levels->SetLevel(alcGreen, Green);
    levels->SetLevel(alcBlue, Blue);
    return levels;
}

}  // namespace

// Each row runs the same picture two ways: through Apply on an undo-on processor, and through the
// operation called directly with the arguments written out by hand. The pictures must match to the
// pixel, and the stored undo hints must equal the row's list in order.
TEST_F(EffectDispatch, EveryKindCallsItsOperationWithTheStepsArguments)
{
    // Declared before the rows because their lambdas capture it by reference and run in the loop
    // further down.
    const auto sepia = LevelsOf(120, 100, 70);
    // The rotation rows set no colour on the step, so passing white in the reference pins the
    // background a step uses by default.
    const TColor white = TColor(0xFFFFFF);
    struct Row {
        TEffect Kind;
        TStep Set;
        QStringList Hints;      // the undo steps the dispatch stores
        TReference Reference;   // the operation called directly; none: the picture stays as it was
    };
    // The values are picked to show how a number is converted. 2.9 must arrive as 2 and -2.9 as
    // -2, so the fraction is cut towards zero and not rounded or floored to -3. Gamma, free
    // rotation and Gaussian blur keep their fractions. 300 must be held at 255 for sharpening and
    // noise, where keeping just the low byte would give 300 - 256 = 44.
    const Row rows[] = {
        {efNone, {}, {}, {}},
        {efBrightness, V(2.9), {"Brightness"}, [](auto& p, auto* i) { p.EffectBrightness(i, 2); }},
        {efBrightness, V(-2.9), {"Brightness"}, [](auto& p, auto* i) { p.EffectBrightness(i, -2); }},
        {efContrast, V(30.7), {"Contrast"}, [](auto& p, auto* i) { p.EffectContrast(i, 30); }},
        {efGamma, V(1.75), {"Gamma Correction"}, [](auto& p, auto* i) { p.EffectGamma(i, 1.75); }},
        {efLighten, V(3.5), {"Lighten"}, [](auto& p, auto* i) { p.EffectLighten(i, 3); }},
        {efFillFlash, V(200), {"Fill Flash"}, [](auto& p, auto* i) { p.EffectFillFlash(i, 200); }},
        {efDarkenBackground, V(150), {"Darken Background"}, [](auto& p, auto* i) { p.EffectDarkenBackground(i, 150); }},
        {efAutoColorCorrection, [](TEffectObject& e) { e.EffectValue = 100; e.Color = TColor(0x204080); },
         {"Auto Color Correction"}, [](auto& p, auto* i) { p.EffectAutoColorCorrection(i, 100, TColor(0x204080), 0); }},
        {efEnrichShadow, V(8), {"Shadow Enriching"}, [](auto& p, auto* i) { p.EffectEnrichShadow(i, 8); }},
        {efHighKey, V(150), {"High Key Filter"}, [](auto& p, auto* i) { p.EffectHighKey(i, 150); }},
        {efGlamour, V(60), {"Glamour Filter"}, [](auto& p, auto* i) { p.EffectGlamour(i, 60); }},
        {efEnhContrast, {}, {"Auto Contrast"}, [](auto& p, auto* i) { p.EffectEnhContrast(i); }},
        {efRotateRight, {}, {"Free Rotate"}, [=](auto& p, auto* i) { p.EffectRotate(i, false, 90, white); }},
        {efRotateLeft, {}, {"Free Rotate"}, [=](auto& p, auto* i) { p.EffectRotate(i, false, -90, white); }},
        {efRotateFree, V(12.5), {"Free Rotate"}, [=](auto& p, auto* i) { p.EffectRotate(i, false, 12.5, white); }},
        {efFlipHorizontal, {}, {"Flip Horizontal"}, [](auto& p, auto* i) { p.EffectFlip(i, true, false); }},
        {efFlipVertical, {}, {"Flip Vertical"}, [](auto& p, auto* i) { p.EffectFlip(i, false, true); }},
        {efCrop, {}, {}, {}},  // nothing fills CropRect: an empty one leaves the picture
        {efCrop, [](TEffectObject& e) { e.CropRect = {2, 3, 30, 20}; }, {"Crop"},
         [](auto& p, auto* i) { p.EffectCrop(i, {2, 3, 30, 20}); }},
        {efResize, [](TEffectObject& e) { e.ResizeSettings()->Width = 20; e.ResizeSettings()->Height = 20; }, {"Resize"},
         [](auto& p, auto* i) {
             // A fresh settings object with the same two fields changed, so the other fields hold
             // their defaults on both sides.
             TOwnedPtr<TResizeSettings> s(NewObject<TResizeSettings>(nullptr));
             s->Width = 20, s->Height = 20;
             p.EffectResize(i, s.get());
         }},
        {efSharpen, V(300), {"Sharpen"}, [](auto& p, auto* i) { p.EffectSharpen(i, 255); }},  // not 44
        {efDynamicSharpen, V(50), {"Dynamic Sharpen"}, [](auto& p, auto* i) { p.EffectDynamicSharpen(i, 50); }},
        {efCanvasSize, [](TEffectObject& e) {
             // Size, colour and direction all differ from one another in kind and value, and the
             // direct call names them one by one; its last two flags are expected to be false.
             e.ResizeSettings()->Width = 60; e.ResizeSettings()->Height = 50; e.Color = clBlue; e.WindDirection = wdSE; },
         {"Canvas Size"}, [](auto& p, auto* i) { p.EffectCanvasSize(i, 60, 50, clBlue, wdSE, false, false); }},
        {efSmooth, V(5), {"Smooth"}, [](auto& p, auto* i) { p.EffectSmooth(i, 5); }},
        {efGaussianBlur, V(2.9), {"Gaussian Blur"}, [](auto& p, auto* i) { p.EffectGaussianBlur(i, true, 2.9, true); }},
        {efGray, V(1), {"Gray Scale"}, [](auto& p, auto* i) { p.EffectGray(i, 1); }},
        {efSephia, [&](TEffectObject& e) { e.SetAutoLevelColors(sepia.get()); }, {"Sepia Duotone"},
         [&](auto& p, auto* i) { p.EffectSepia(i, sepia.get()); }},
        {efColorCorrection, [&](TEffectObject& e) { e.SetAutoLevelColors(sepia.get()); }, {"Color Correction"},
         [&](auto& p, auto* i) { p.EffectColorCorrection(i, sepia.get()); }},
        {efICSColors, [](TEffectObject& e) { e.ICSSettings()->NoTransForm = true; }, {"Color Profile Conversion (ICC/ICM)"},
         [](auto& p, auto* i) {
             TOwnedPtr<TICSSettings> s(NewObject<TICSSettings>(nullptr));
             s->NoTransForm = true;
             QString a, b;
             p.EffectICSColors(i, s.get(), a, b, false);
         }},
        {efFrame, [](TEffectObject& e) { e.EffectFrameDesign()->AddFramer(); }, {"Frame"},
         [](auto& p, auto* i) {
             // One framer, as in the step. With the fixture's renderer both results are 42 x 32; a
             // dispatch that lost the design's framer would leave 40 x 30.
             TOwnedPtr<TFrameDesign> d(NewObject<TFrameDesign>(nullptr));
             d->AddFramer();
             p.EffectFrame(i, d.get());
         }},
        {efCaption, [](TEffectObject& e) { e.EffectFrameDesign()->Captions()->Add()->CaptionText()->SetText("One"); },
         {"Caption Titles"}, [](auto& p, auto* i) {
             // The step keeps its captions inside its frame design, while the operation takes the
             // bare collection and the processor's options.
             TOwnedPtr<TImageCaptions> c(NewObject<TImageCaptions>());
             c->Add()->CaptionText()->SetText("One");
             p.EffectCaptions(i, c.get(), p.Options());
         }},
        {efWatermark, {}, {"Watermarks"}, {}},
        {efRedEye, {}, {}, {}},
        {efSaturate, V(-2), {"Saturation"}, [](auto& p, auto* i) { p.EffectSaturate(i, -2); }},
        {efAutoFix, {}, {"Auto Fix-Up"}, [](auto& p, auto* i) { p.EffectAutoFix(i); }},
        {efEmboss, {}, {"Emboss"}, [](auto& p, auto* i) { p.EffectEmboss(i); }},
        {efPolarize, V(40), {"Polarize"}, [](auto& p, auto* i) { p.EffectPolarizeAdv(i, 40); }},
        {efNegative, {}, {"Negative"}, [](auto& p, auto* i) { p.EffectNegative(i); }},
        {efAntiAlias, {}, {"Anti Alias", "Gray Scale"}, [](auto& p, auto* i) { p.EffectAntiAlias(i); }},
        {efAutoLevels, [&](TEffectObject& e) { e.EffectValue = 10; e.SetAutoLevelColors(sepia.get()); }, {"Auto Levels"},
         [&](auto& p, auto* i) { p.EffectAutoLevels(i, 10, sepia.get()); }},
        {efRemoveExif, {}, {}, {}},
        {efUpdateExifThumb, {}, {}, {}},
        {efDenoise, V(7), {"Noise Removal"}, [](auto& p, auto* i) { p.EffectDenoise(i, 7); }},
        {efDynamicRange, {}, {}, {}},
        {efAddNoise, V(300), {"Add Noise"}, [](auto& p, auto* i) { p.EffectAddNoise(i, 255); }},
        {efFilmGrain, V(30), {"Film Grain"}, [](auto& p, auto* i) { p.EffectFilmGrain(i, 30); }},
    };
    // A set, because some kinds such as efBrightness and efCrop have two rows but count once.
    std::set<int> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(EffectIdentifier(row.Kind).toStdString());
        covered.insert(row.Kind);
        // A new picture for each row, so no row sees the result of another. The sides differ, so a
        // quarter turn has to swap them to 30 x 40.
        const auto picture = FormatPicture(ifTrueColor, 40, 30);
        auto item = RecordWith(*picture);
        TEffectProcessor p(nullptr, true);
        // The noise effects draw on this seed; the direct processor gets the same one, or the two
        // pictures would differ by chance.
        p.NoiseSeed = 7;
        auto e = Step(row.Kind, row.Set);
        e->Apply(item.get(), &p);
        // The whole list is compared, so an empty one demands that no step was stored, and
        // efAntiAlias must store its two in that order.
        EXPECT_EQ(StepHints(p), row.Hints);
        auto reference = RecordWith(*picture);
        // Without a reference call the second record stays an untouched copy, and the comparison
        // below then demands that Apply left the pixels alone.
        if (row.Reference) {
            TEffectProcessor direct(nullptr, false);
            direct.NoiseSeed = 7;
            row.Reference(direct, reference.get());
        }
        EXPECT_TRUE(SamePicture(*item->Graphic(), *reference->Graphic()));
        // The wait cursor's count must be back at zero after the step, or the cursor would stay
        // on.
        EXPECT_EQ(HourglassCount(), 0);
    }
    // Walks the enum from the first ratio to the last, so the ratio kinds must stay next to each
    // other in TEffect. They are tested in the next test, the commands in
    // TheCommandsChangeTheFile.
    for (int k = efCropToRatio2_3; k <= efCropToRatio5_7; ++k) covered.insert(k);
    for (const TEffect command : {efRename, efRedate, efIPTC, efImportXMP, efConvertFile, efSave, efLoad}) covered.insert(command);
    EXPECT_EQ(covered.size(), size_t(EffectCount));  // every kind has its row here or below
}

// Runs each ratio kind on 400 x 300 and on 300 x 400. The same kind must cut 3:2 from the first
// and 2:3 from the second.
TEST_F(EffectDispatch, TheCropRatiosCutLandscapeAndPortraitPictures)
{
    struct Row {
        TEffect Kind;
        int Wide, High;  // the landscape rectangle's parts
    };
    const Row rows[] = {{efCropToRatio2_3, 3, 2}, {efCropToRatio3_4, 4, 3}, {efCropToRatio9_16, 16, 9},
                        {efCropToRatio1_1, 1, 1}, {efCropToRatio4_5, 5, 4}, {efCropToRatio5_7, 7, 5}};
    for (const Row& row : rows) {
        for (const bool landscape : {true, false}) {
            SCOPED_TRACE(EffectIdentifier(row.Kind).toStdString() + (landscape ? " landscape" : " portrait"));
            auto item = RecordWith(*FormatPicture(ifTrueColor, landscape ? 400 : 300, landscape ? 300 : 400));
            TEffectProcessor p(nullptr, true);
            Step(row.Kind, {})->Apply(item.get(), &p);
            // Holds for 4:3 too, where the picture already has the ratio: the step is stored all
            // the same.
            EXPECT_EQ(StepHints(p), QStringList{"Crop"});
            const int w = item->Graphic()->Width(), h = item->Graphic()->Height();
            // The long side of the result follows the picture's; its ratio is the kind's within a pixel.
            const int wide = landscape ? row.Wide : row.High, high = landscape ? row.High : row.Wide;
            // The ratio is compared by cross products to stay in whole numbers. One pixel more in
            // w shifts the difference by high, one in h by wide, hence the bound. For 3:2 a cut of
            // 400 x 267 gives |800 - 801| = 1, within 5.
            EXPECT_LE(std::abs(w * high - h * wide), wide + high) << w << " x " << h;
            // One side must keep its full length, so the cut is no smaller than needed: 16:9 keeps
            // the width (400 x 225), 5:4 the height (375 x 300).
            EXPECT_TRUE(w == (landscape ? 400 : 300) || h == (landscape ? 300 : 400)) << w << " x " << h;
        }
    }
}

TEST_F(EffectDispatch, TheCanvasTakesTheStepsColourAndDirection)
{
    // Each direction is paired with a pixel the 40 x 30 picture must leave free on the 60 x 50
    // canvas. For wdSE the top left corner is free, so the picture lies towards the bottom right.
    const std::pair<TWindDirection, QPoint> rows[] = {
        {wdSE, {0, 0}}, {wdNW, {59, 49}}, {wdN, {0, 49}}, {wdCenter, {0, 0}}};
    for (const auto& [direction, blank] : rows) {
        auto item = RecordWith(*FormatPicture(ifTrueColor, 40, 30));
        // The init capture copies the direction under a new name, as C++17 does not let a lambda
        // capture a structured binding.
        auto e = Step(efCanvasSize, [d = direction](TEffectObject& s) {
            s.ResizeSettings()->Width = 60;
            s.ResizeSettings()->Height = 50;
            s.Color = TColor(0x00FF00);  // green as a colour reference
            s.WindDirection = d;
        });
        e->Apply(item.get(), nullptr);
        // An ASSERT, since the pixel read below goes up to x = 59 and makes no sense on a narrower
        // picture.
        ASSERT_EQ(item->Graphic()->Width(), 60) << int(direction);
        EXPECT_EQ(item->Graphic()->Height(), 50) << int(direction);
        EXPECT_EQ(item->Graphic()->GetRGB(blank.x(), blank.y()), MakeRgb(0, 255, 0)) << int(direction);
    }
}

// The commands run as one chain on one record: a.jpg becomes c.jpg, is saved as a copy, then
// b.jpg's picture is loaded, and the later steps still work on c.jpg. Changing the order changes
// what the later checks see.
TEST_F(EffectDispatch, TheCommandsChangeTheFile)
{
    // Convert gives the record the target format's extension.
    auto item = RecordWith(*FormatPicture(ifTrueColor, 8, 8), QStringLiteral("/photos/a.jpg"));
    auto convert = Step(efConvertFile, [](TEffectObject& e) { e.SaveSettings()->OutputFormat = QStringLiteral(".PNG"); });
    // The test creates no file of this name; what is checked is the name the record carries
    // afterwards.
    convert->SaveSettings()->SourceFileName = item->FileName;
    convert->Apply(item.get(), nullptr);
    EXPECT_TRUE(item->FileName.endsWith(QStringLiteral("a.PNG"), Qt::CaseInsensitive)) << item->FileName.toStdString();

    // The file commands, each with the settings object it takes.
    const QString a = Scratch.filePath(QStringLiteral("a.jpg")), b = Scratch.filePath(QStringLiteral("b.jpg"));
    // The two files differ in size, so the checks below can tell whose picture was saved (12 x 8)
    // or loaded (20 x 10).
    WriteBytes(a, JpegBytes(12, 8));
    WriteBytes(b, JpegBytes(20, 10));
    auto record = RecordFor(a);
    // Shared by the file commands below, so the check of UndoIndex at the end speaks for them
    // together.
    TEffectProcessor p(nullptr, true);
    // The mask has no extension, and the record's .jpg must be kept.
    Step(efRename, [](TEffectObject& e) { e.RenameSettings()->Mask = QStringLiteral("c"); })->Apply(record.get(), &p);
    const QString c = Scratch.filePath(QStringLiteral("c.jpg"));
    EXPECT_EQ(record->FileName, c);
    EXPECT_TRUE(QFileInfo::exists(c));
    // %FileName stands for the record's present name, c, so this also relies on the rename before
    // it. The test does not create the folder "saved" itself.
    Step(efSave, [](TEffectObject& e) { e.RenameSettings()->Mask = QStringLiteral("saved/%FileName"); })->Apply(record.get(), &p);
    EXPECT_EQ(JpegSize(ReadBytes(Scratch.filePath(QStringLiteral("saved/c.JPG")))), QSize(12, 8));
    Step(efLoad, [&b](TEffectObject& e) {
        e.SaveSettings()->SourceFileName = b;  // the file when FileName is empty
    })->Apply(record.get(), &p);
    EXPECT_EQ(record->Graphic()->Width(), 20);
    Step(efRedate, [](TEffectObject& e) {
        e.RedateSettings()->ChangeExifDate = false;
        e.RedateSettings()->FileDateAsExif = false;
        e.RedateSettings()->FileDate = 43831;  // 2020-01-01
        e.RedateSettings()->FileTime = 0.5;
    })->Apply(record.get(), &p);
    // Days plus a fraction of a day: 43831 + 0.5 is noon. Looking at c.jpg also shows that saving
    // and loading did not point the record at another file.
    EXPECT_EQ(FileStamp(c), 43831.5);
    // Kept in a variable, unlike the other steps, because it is applied a second time after its
    // properties are freed.
    auto properties = Step(efIPTC, {});
    properties->Properties()->ImageItem()->UDF2 = QStringLiteral("two");
    properties->Apply(record.get(), &p);
    EXPECT_EQ(record->UDF2, QStringLiteral("two"));
    EXPECT_TRUE(record->HasXMP());
    // Without properties (a reset step) and without a file to import, nothing happens.
    properties->FreeProperties();
    properties->Apply(record.get(), &p);
    Step(efImportXMP, {})->Apply(record.get(), &p);
    // The processor has undo on, yet none of the commands may have stored a step.
    EXPECT_EQ(p.UndoIndex, -1);
    EXPECT_EQ(HourglassCount(), 0);
}

TEST_F(EffectDispatch, ATemporaryProcessorStoresNoStepAndErrorsPassOn)
{
    auto item = RecordWith(*FormatPicture(ifTrueColor, 40, 30));
    // Without a processor Apply has to provide its own; the result must equal the operation called
    // directly.
    Step(efNegative, {})->Apply(item.get(), nullptr);
    auto reference = RecordWith(*FormatPicture(ifTrueColor, 40, 30));
    TEffectProcessor(nullptr, false).EffectNegative(reference.get());
    EXPECT_TRUE(SamePicture(*item->Graphic(), *reference->Graphic()));

    // The frame renderer missing: the operation's error reaches the caller with the cursor restored.
    EffectHooks().Frame = nullptr;
    // The step is a temporary inside the macro, so it is also destroyed while the exception passes
    // through.
    EXPECT_THROW(Step(efFrame, {})->Apply(item.get(), nullptr), Exception);
    EXPECT_EQ(HourglassCount(), 0);

    // The unit's end takes the hook away again.
    FinalizeEffects();
    // Negative needs no frame renderer, so this error shows that Apply itself no longer works once
    // the unit has ended.
    EXPECT_THROW(Step(efNegative, {})->Apply(item.get(), nullptr), Exception);
    // Starts the unit again, so that the FinalizeEffects in the base TearDown has a start to
    // match.
    InitializeEffects();
}

}  // namespace brs::test
