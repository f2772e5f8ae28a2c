// The effect processor's pixel operations: per operation its hints, the undo steps it stores and the
// events it fires; the named values of gray, emboss and Gaussian blur; the rotation's pixel and lossless
// file paths; the resize's notice and events; the seams of frame, noise reduction and red eye.
#include "EffectTestSupport.h"

#include "transforms/EnConvolution.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "imaging/formats/png/EnPngGr.h"

#include <QFile>

namespace brs::test {

namespace {

// Runs each effect on small in-memory pictures and checks the three things a caller can observe:
// the pixels, the undo steps with their hints, and the events counted by an attached TEventCount.
// The usual path is a record built from a test picture, a copy taken before the effect, one call
// on a fresh TEffectProcessor, then a comparison with that copy or with a reference built from the
// lower-level transforms. Noise reduction, frame and red eye go through replaceable hooks or a
// dialog factory, which have to be set before the effect is called. The rotation tests also work
// on real files, because a lossless turn rewrites the file instead of the picture in memory.
class Operations : public EffectTest {};

using TOperation = std::function<void(TEffectProcessor&, TImageItem*)>;

// Hands out untouched default values, with which a colour correction is expected to leave every
// pixel as it is. In the table the returned owner is a temporary that lives until the end of the
// full expression, so the raw pointer taken from it stays valid for the whole call.
TOwnedPtr<TAutoLevelColorValues> Levels()
{
    TOwnedPtr<TAutoLevelColorValues> levels(NewObject<TAutoLevelColorValues>());
    return levels;
}

}  // namespace

// One table: the steps each operation stores (by hint, in order), the events it fires and whether the
// picture changes.
TEST_F(Operations, HintsStepsAndEvents)
{
    // Writes the strength into the red of pixel (0, 0), so the denoise row, with strength 7, shows
    // a changed picture without any real noise reduction.
    EffectHooks().Denoise = [](TDibGraphic& g, int Strength, const TVavuvuroProgressEvent&) {
        g.SetRGB(0, 0, MakeRgb(uint8_t(Strength), 0, 0));
    };
    // The result is 4 pixels larger each way, 44 x 34 for the 40 x 30 picture, so the change shows
    // in the size alone. The design argument is ignored.
    EffectHooks().Frame = [](TFrameDesign&, TDibGraphic& Source, TDibGraphic& Result, TOptions&, TImageItem*,
                             const TVavuvuroProgressEvent&) {
        Result.NewImage(Source.Width() + 4, Source.Height() + 4, ifTrueColor, nullptr, 72, 72);
    };
    TOwnedPtr<TImageCaption> caption(NewObject<TImageCaption>(nullptr));
    caption->CaptionText()->SetText("Caption");
    TOwnedPtr<TImageCaptions> captions(NewObject<TImageCaptions>());
    captions->Add()->CaptionText()->SetText("One");
    TOwnedPtr<TImageWatermarks> watermarks(NewObject<TImageWatermarks>());
    TDibGraphic layer;
    // Same size as the pictures the loop below creates, so the blend row covers the whole picture.
    layer.NewImage(40, 30, ifTrueColor, nullptr, 72, 72);
    layer.Fill(MakeRgb(200, 10, 10));
    auto frameDesign = reinterpret_cast<TFrameDesign*>(&layer);  // only passed on to the hook

    // One row of the table. Hints lists the expected steps from oldest to newest, and an empty
    // list means that the call must store nothing.
    struct TCase {
        const char* Name;
        TOperation Run;
        QStringList Hints;
        int Events;
        int Changes;  // 1 changes the picture, 0 leaves it, -1 either (depends on the picture's levels)
    };
    // Rows that break the usual pattern of one step and one event are deliberate expectations.
    // Brightness, lighten and saturate do nothing at 0, while contrast 0 still stores a step and
    // fires. Anti alias stores two steps and fires twice, because a gray scale step follows its
    // own. Mask stores a step hinted "none" without an event, and blend changes the picture with
    // neither. Flipping both ways gives a single step named after the horizontal flip.
    const TCase cases[] = {
        {"brightness 0", [](auto& p, auto* i) { p.EffectBrightness(i, 0); }, {}, 0, false},
        {"brightness 30", [](auto& p, auto* i) { p.EffectBrightness(i, 30); }, {"Brightness"}, 1, true},
        {"contrast 0", [](auto& p, auto* i) { p.EffectContrast(i, 0); }, {"Contrast"}, 1, -1},
        {"contrast -40", [](auto& p, auto* i) { p.EffectContrast(i, -40); }, {"Contrast"}, 1, true},
        {"gamma", [](auto& p, auto* i) { p.EffectGamma(i, 2.0); }, {"Gamma Correction"}, 1, true},
        {"lighten 0", [](auto& p, auto* i) { p.EffectLighten(i, 0); }, {}, 0, false},
        {"lighten 3", [](auto& p, auto* i) { p.EffectLighten(i, 3); }, {"Lighten"}, 1, true},
        {"fill flash", [](auto& p, auto* i) { p.EffectFillFlash(i, 200); }, {"Fill Flash"}, 1, true},
        {"darken background", [](auto& p, auto* i) { p.EffectDarkenBackground(i, 200); }, {"Darken Background"}, 1, true},
        {"auto contrast", [](auto& p, auto* i) { p.EffectEnhContrast(i); }, {"Auto Contrast"}, 1, -1},
        {"crop", [](auto& p, auto* i) { p.EffectCrop(i, {2, 3, 30, 20}); }, {"Crop"}, 1, true},
        {"sharpen", [](auto& p, auto* i) { p.EffectSharpen(i, 50); }, {"Sharpen"}, 1, true},
        {"smooth", [](auto& p, auto* i) { p.EffectSmooth(i, 5); }, {"Smooth"}, 1, true},
        {"gaussian blur", [](auto& p, auto* i) { p.EffectGaussianBlur(i, true, 2, true); }, {"Gaussian Blur"}, 1, true},
        {"gray", [](auto& p, auto* i) { p.EffectGray(i, 1); }, {"Gray Scale"}, 1, true},
        {"mono", [](auto& p, auto* i) { p.EffectMono(i, 1); }, {"Gray Scale"}, 1, true},
        {"sepia", [](auto& p, auto* i) { p.EffectSepia(i, nullptr); }, {"Sepia Duotone"}, 1, true},
        {"colour correction", [](auto& p, auto* i) { p.EffectColorCorrection(i, Levels().get()); }, {"Color Correction"}, 1, false},
        {"saturate 0", [](auto& p, auto* i) { p.EffectSaturate(i, 0); }, {}, 0, false},
        {"saturate -2", [](auto& p, auto* i) { p.EffectSaturate(i, -2); }, {"Saturation"}, 1, true},
        {"emboss", [](auto& p, auto* i) { p.EffectEmboss(i); }, {"Emboss"}, 1, true},
        {"negative", [](auto& p, auto* i) { p.EffectNegative(i); }, {"Negative"}, 1, true},
        {"anti alias", [](auto& p, auto* i) { p.EffectAntiAlias(i); }, {"Anti Alias", "Gray Scale"}, 2, true},
        {"auto levels", [](auto& p, auto* i) { p.EffectAutoLevels(i, 10, nullptr); }, {"Auto Levels"}, 1, -1},
        {"denoise", [](auto& p, auto* i) { p.EffectDenoise(i, 7); }, {"Noise Removal"}, 1, true},
        {"add noise", [](auto& p, auto* i) { p.EffectAddNoise(i, 60); }, {"Add Noise"}, 1, true},
        {"mask", [](auto& p, auto* i) { p.EffectMask(i, 100); }, {"none"}, 0, true},
        {"flip both", [](auto& p, auto* i) { p.EffectFlip(i, true, true); }, {"Flip Horizontal"}, 1, true},
        {"flip vertical", [](auto& p, auto* i) { p.EffectFlip(i, false, true); }, {"Flip Vertical"}, 1, true},
        {"rotate 45", [](auto& p, auto* i) { p.EffectRotate(i, false, 45, clWhite); }, {"Free Rotate"}, 1, true},
        {"resize", [](auto& p, auto* i) {
             // Only the size is set here, so the other settings keep their defaults; the next row
             // differs from this one just in its two ratio switches.
             TOwnedPtr<TResizeSettings> s(NewObject<TResizeSettings>(nullptr));
             s->Width = 20, s->Height = 20;
             p.EffectResize(i, s.get());
         }, {"Resize"}, 1, true},
        {"resize kept inside its box", [](auto& p, auto* i) {
             // With these two switches the resize still stores its step and changes the picture,
             // but fires no event.
             TOwnedPtr<TResizeSettings> s(NewObject<TResizeSettings>(nullptr));
             s->Width = 20, s->Height = 20, s->Proportional = false, s->MaintainRatio = true;
             p.EffectResize(i, s.get());
         }, {"Resize"}, 0, true},
        {"resize 0 x 0", [](auto& p, auto* i) {
             // A size of 0 x 0 must be turned away before anything is stored, hence no hint, no
             // event and an unchanged picture.
             TOwnedPtr<TResizeSettings> s(NewObject<TResizeSettings>(nullptr));
             s->Width = 0, s->Height = 0;
             p.EffectResize(i, s.get());
         }, {}, 0, false},
        {"canvas size", [](auto& p, auto* i) { p.EffectCanvasSize(i, 60, 60, clBlue, wdSE, false, false); }, {"Canvas Size"}, 1, true},
        {"crop to ratio", [](auto& p, auto* i) { p.EffectCropToRatio(i, false, 1, 1); }, {"Crop"}, 1, true},
        {"caption", [&](auto& p, auto* i) { p.EffectCaption(i, caption.get()); }, {"Caption Titles"}, 1, true},
        {"captions", [&](auto& p, auto* i) { p.EffectCaptions(i, captions.get(), nullptr); }, {"Caption Titles"}, 1, true},
        {"watermarks (none)", [&](auto& p, auto* i) { p.EffectWatermarks(i, watermarks.get()); }, {"Watermarks"}, 1, false},
        {"frame", [&](auto& p, auto* i) { p.EffectFrame(i, frameDesign); }, {"Frame"}, 1, true},
        {"blend", [&](auto& p, auto* i) { p.EffectBlend(i, &layer, bmMultiply, NoColor, 256); }, {}, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Record, processor and counter are new for each row, so no step, event or pixel carries
        // over from the row before.
        auto item = RecordWith(*FormatPicture(ifTrueColor, 40, 30));
        auto before = CopyOf(item->Graphic());
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        c.Run(p, item.get());
        EXPECT_EQ(StepHints(p), c.Hints);
        // The index points at the newest step: 0 after one step, 1 after anti alias with its two,
        // and -1 when nothing was stored.
        EXPECT_EQ(p.UndoIndex, c.Hints.size() - 1);
        EXPECT_EQ(events.Effects, c.Events);
        // The sender has to be the record the effect worked on. Rows without events pass here
        // trivially; the count above covers them.
        for (TPersistent* sender : events.Senders) EXPECT_EQ(sender, item.get());
        // The true and false of the table arrive as 1 and 0, which is why the comparison is turned
        // into an int. Rows with -1 skip the check.
        if (c.Changes >= 0) EXPECT_EQ(int(!SamePicture(*item->Graphic(), *before)), c.Changes);
        // The first step holds the picture as it was.
        if (!c.Hints.isEmpty()) {
            // Going straight to step 0 also undoes operations with several steps: for anti alias
            // it passes over the gray scale step and must land on the untouched picture. Rows
            // without steps have no step 0 to go to.
            p.EffectUndo(item.get(), 0);
            EXPECT_TRUE(SamePicture(*item->Graphic(), *before));
        }
    }
}

// The seams without their units: an error naming the effect, nothing stored, the picture unchanged; the
// red-eye dialog without a viewer is not accepted.
TEST_F(Operations, UnsetSeamsChangeNothing)
{
    EffectHooks().Denoise = nullptr;  // the unit's start installs the noise reduction
    EffectHooks().Frame = nullptr;    // and the frame renderer
    auto item = RecordWith(*FormatPicture(ifTrueColor));
    auto before = CopyOf(item->Graphic());
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);
    // Both calls use the same record and processor, so the checks after the loop cover the two
    // failures together. The frame call may pass a null design because the missing hook has to be
    // reported first.
    const struct {
        TOperation Run;
        const char* Message;
    } cases[] = {
        {[](auto& p, auto* i) { p.EffectDenoise(i, 5); }, "The effect \"Noise Removal\" is not available"},
        {[](auto& p, auto* i) { p.EffectFrame(i, nullptr); }, "The effect \"Frame\" is not available"},
    };
    for (const auto& c : cases) {
        try {
            c.Run(p, item.get());
            // Reached only when the effect returned normally; without this line a call that
            // silently did nothing would pass.
            ADD_FAILURE() << "no error: " << c.Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // Starts as true so that the false expected below can only come from the call itself.
    bool accepted = true;
    TDibGraphic bitmap;
    bitmap.Assign(item->Graphic());
    p.EffectRedEye(item.get(), &bitmap, accepted);
    EXPECT_FALSE(accepted);
    // Holds for all three calls, since they share this processor: a step stored before the error
    // was raised would show up here.
    EXPECT_FALSE(p.CanUndo());
    EXPECT_TRUE(SamePicture(*item->Graphic(), *before));
    EXPECT_TRUE(SamePicture(bitmap, *before));
    // The two calls that raise an error must not fire, so the count stays at one even though the
    // red eye was not accepted.
    EXPECT_EQ(events.Effects, 1);  // the red eye's, which has a record
}

// The red-eye dialog: OK stores one step and changes only the given bitmap; Cancel changes nothing.
TEST_F(Operations, RedEyeThroughTheDialog)
{
    // Stands in for the user. It edits pixel (1, 1) of its own graphic before returning either
    // answer, so the Cancel pass proves that an edit already made is dropped, not merely that none
    // was made.
    struct TFakeDialog : IRedEyeDialog {
        TModalResult Answer;
        TDibGraphic Shown;
        explicit TFakeDialog(TModalResult A) : Answer(A) {}
        TDibGraphic* GetGraphic() override { return &Shown; }
        TModalResult ShowModal() override
        {
            Shown.SetRGB(1, 1, MakeRgb(1, 2, 3));  // the user's edit
            return Answer;
        }
    };
    for (TModalResult answer : {mrOk, mrCancel}) {
        SCOPED_TRACE(int(answer));
        // The answer is captured by value because the factory remains installed after this pass of
        // the loop, when the loop variable is gone.
        SetRedEyeDialogFactory([answer] { return std::make_unique<TFakeDialog>(answer); });
        auto item = RecordWith(*FormatPicture(ifTrueColor));
        auto before = CopyOf(item->Graphic());
        TDibGraphic bitmap;
        bitmap.Assign(item->Graphic());
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        // Starts as false, so the OK pass shows that the call sets it.
        bool accepted = false;
        p.EffectRedEye(item.get(), &bitmap, accepted);
        EXPECT_EQ(accepted, answer == mrOk);
        EXPECT_EQ(StepHints(p), answer == mrOk ? QStringList{"Red Eye Reduction"} : QStringList{});
        // Holds for OK as well: the accepted edit goes to the bitmap passed in, and the record's
        // own picture stays as it was.
        EXPECT_TRUE(SamePicture(*item->Graphic(), *before));
        EXPECT_EQ(bitmap.GetRGB(1, 1) == MakeRgb(1, 2, 3), answer == mrOk);
        // One event fires whatever the answer, so an event alone does not tell that something
        // changed.
        EXPECT_EQ(events.Effects, 1);
    }
}

// ---- Named values ---------------------------------------------------------------------------------------

// Gray: the soft-darken blend of the grey picture over itself at amount x 20 + 128.
TEST_F(Operations, GrayBlendsAtAmountTimesTwentyPlus128)
{
    // Opacities written out by hand: -6 gives -120 + 128 = 8 and 5 gives 100 + 128 = 228. Both
    // ends stay within 0 to 255.
    const struct {
        int Amount, Opacity;
    } values[] = {{0, 128}, {1, 148}, {-2, 88}, {5, 228}, {-6, 8}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.Amount);
        EXPECT_EQ(GrayBlendOpacity(v.Amount), v.Opacity);
        auto item = RecordWith(*FormatPicture(ifTrueColor, 17, 9));
        auto expected = CopyOf(item->Graphic());
        TConvertToGrayTransform grey;
        // The conversion must come before the blend, because the grey picture serves as both of
        // its inputs.
        grey.Apply(expected.get());
        TBlender blender;
        TDibGraphic blended;
        // Takes the opacity from the table, not from GrayBlendOpacity, so a wrong formula cannot
        // make both sides agree.
        blender.BlendBitmaps(bmSoftDarken, expected.get(), expected.get(), blended, v.Opacity, 7, NoColor, NoColor);
        TEffectProcessor p(nullptr, false);
        p.EffectGray(item.get(), v.Amount);
        EXPECT_TRUE(SamePicture(*item->Graphic(), blended));
        // The blend produces a separate picture, so the resolution has to be carried over to the
        // result. The two values differ, which makes swapped axes visible.
        EXPECT_EQ(item->Graphic()->XDotsPerInch(), 150);
        EXPECT_EQ(item->Graphic()->YDotsPerInch(), 300);
    }
}

// Emboss: the grey picture convolved with (-4, -4, -4), (-4, 20, 0), (-4, 0, 0), divisor 1, by hand at the
// inner pixel of a 3 x 3 picture whose weighted corner is the bright one.
TEST_F(Operations, EmbossKernel)
{
    // Repeated here by hand so that a change to the production table fails the test. The weights
    // add up to 0, so an area of one even level comes out black.
    const int8_t expectedKernel[3][3] = {{-4, -4, -4}, {-4, 20, 0}, {-4, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(EmbossKernel[r][c], expectedKernel[r][c]);
    // The five weights of -4 fall on the 10s, the 20 on the 12, and the zeros on the three 100s.
    // Applied the other way round, the kernel would pick up the 100s, sink far below 0 and clamp
    // to black.
    const int levels[3][3] = {{10, 10, 10}, {10, 12, 100}, {10, 100, 100}};
    TDibGraphic picture;
    picture.NewImage(3, 3, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) picture.SetRGB(x, y, MakeRgb(uint8_t(levels[y][x]), uint8_t(levels[y][x]), uint8_t(levels[y][x])));
    // The grey levels as the grey conversion gives them.
    auto grey = CopyOf(&picture);
    // The expected value is built from the converted levels, so a rounding in the grey conversion
    // affects both sides alike.
    TConvertToGrayTransform toGrey;
    toGrey.Apply(grey.get());
    int sum = 0;
    // The row is y and the column x, hence GetRGB(c, r). Red can stand for all channels because
    // the picture is grey.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) sum += expectedKernel[r][c] * grey->GetRGB(c, r).Red;
    const int centre = std::clamp(sum, 0, 255);
    // Keeps the example meaningful: a sum clamped to 0 or 255 would let many wrong kernels pass.
    // One neighbour off by a level moves the sum by 4, while the same shift of all nine moves it
    // by 0.
    EXPECT_NEAR(centre, 40, 8);  // -4 x 50 + 20 x 12, give or take the grey conversion's rounding
    auto item = RecordWith(picture);
    TEffectProcessor p(nullptr, false);
    p.EffectEmboss(item.get());
    // In a 3 x 3 picture this is the only pixel with a full neighbourhood, so it is the only one
    // the kernel can be applied to.
    EXPECT_EQ(item->Graphic()->GetRGB(1, 1), MakeRgb(uint8_t(centre), uint8_t(centre), uint8_t(centre)));
    EXPECT_EQ(item->Graphic()->GetRGB(2, 2), grey->GetRGB(2, 2));  // the border is copied
}

// Gaussian blur: the radius scaled to the longer side from 640 pixels (2 on a 4000-pixel side is 12.5),
// and 0.01 for radius 0.
TEST_F(Operations, GaussianRadiusScalesWithTheLongerSide)
{
    // 2 x 4000 / 640 = 12.5. The next line swaps the sides and must give the same value.
    EXPECT_DOUBLE_EQ(GaussianBlurRadius(2, 4000, 3), 12.5);
    EXPECT_DOUBLE_EQ(GaussianBlurRadius(2, 3, 4000), 12.5);
    // The replacement for 0 is not scaled; by the same factor of 6.25 it would become 0.0625.
    EXPECT_DOUBLE_EQ(GaussianBlurRadius(0, 4000, 3), 0.01);
    // The factor is exactly 1 at 640; taking the shorter side instead would give 0.75.
    EXPECT_DOUBLE_EQ(GaussianBlurRadius(1, 640, 480), 1.0);
    for (const double radius : {2.0, 0.0}) {
        SCOPED_TRACE(radius);
        // Only 3 pixels high, so the long side reaches the scaling while the picture stays at
        // 12,000 pixels.
        auto item = RecordWith(*FormatPicture(ifTrueColor, 4000, 3));
        auto expected = CopyOf(item->Graphic());
        TGaussianBlurTransform t;
        // Literal radii, not a call to GaussianBlurRadius, so this checks that the effect really
        // passes the scaled value on.
        t.Radius = radius == 0 ? 0.01 : 12.5;
        t.Apply(expected.get());
        TEffectProcessor p(nullptr, false);
        p.EffectGaussianBlur(item.get(), true, radius, true);
        EXPECT_TRUE(SamePicture(*item->Graphic(), *expected));
    }
}

// ---- Rotation --------------------------------------------------------------------------------------------

// -90 without lossless turns by 270; a PNG with lossless asked for takes the pixel path; an empty graphic
// is loaded for the turn and unloaded again.
TEST_F(Operations, RotatePixelPath)
{
    auto picture = FormatPicture(ifTrueColor, 6, 4);
    auto turned = CopyOf(picture.get());
    // The reference for both turns by -90 below, since -90 + 360 = 270.
    RotateGraphic(turned.get(), 270, clWhite);
    {
        auto item = RecordWith(*picture);
        TEffectProcessor p(nullptr, true);
        p.EffectRotate(item.get(), false, -90, clWhite);
        EXPECT_TRUE(SamePicture(*item->Graphic(), *turned));
        EXPECT_EQ(StepHints(p), QStringList{"Free Rotate"});
    }
    const QString png = Path("picture.png");
    {
        // Written as a real file because the lossless request depends on the record's file, and
        // the later turn of the unloaded record needs something to load from.
        TPngGraphic file;
        file.Assign(picture.get());
        file.SaveToFile(png);
    }
    // Taken before the turn, to show afterwards that the pixel path leaves the file alone.
    const QByteArray bytes = Content(png);
    auto item = RecordWith(*picture, png);
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);
    p.EffectRotate(item.get(), true, -90, clWhite);
    EXPECT_TRUE(SamePicture(*item->Graphic(), *turned));
    EXPECT_EQ(StepHints(p), QStringList{"Free Rotate"});
    EXPECT_EQ(Content(png), bytes);
    EXPECT_EQ(events.Effects, 1);
    // No save event either, which agrees with the unchanged file: the turn exists only in memory.
    EXPECT_EQ(events.Saves, 0);
    // Not loaded: loaded, turned, unloaded.
    item->Unload();
    // The same processor goes on, so this step adds to the one from the first turn.
    p.EffectRotate(item.get(), true, 90, clWhite);
    EXPECT_TRUE(item->Graphic()->IsEmpty());
    // One image from each turn. The step is kept even though the record's graphic is emptied again
    // afterwards.
    EXPECT_EQ(p.UndoSteps()->Images(), 2);
}

// A JPEG turned losslessly has jpegtran's pixels, keeps its EXIF with a rebuilt (turned) thumbnail, stores
// no step and fires OnAfterSave twice; a read-only JPEG is turned in memory and its file stays byte for byte.
TEST_F(Operations, RotateJpegLosslessly)
{
    const QString jpegtran = testing::Tool("jpegtran");
    ASSERT_FALSE(jpegtran.isEmpty()) << "jpegtran (libjpeg-turbo-progs) is not installed";
    // Wider than high on purpose, so that a turned thumbnail can be told by its shape.
    const QString thumb = WriteBytes(Path("thumb.jpg"), JpegBytes(64, 48));
    // Both sides are multiples of 16, so the -trim given to jpegtran below finds no partial blocks
    // to cut and the turned size is exactly 96 x 160.
    const QString file = MakeTaggedJpeg(Path("photo.jpg"), 160, 96, {"-Make=Brisval Test", "-DateTimeOriginal=2020:05:06 07:08:09", "-ThumbnailImage<=" + thumb});
    // Kept because the turn rewrites the file; both jpegtran and the read-only copy need the bytes
    // from before it.
    const QByteArray original = Content(file);
    // Makes sure the thumbnail was really embedded lying on its side; otherwise the check of the
    // rebuilt one would prove nothing.
    ASSERT_EQ(JpegSize(Exiftool({"-b", "-ThumbnailImage", file})), QSize(64, 48));

    auto item = RecordFor(file);
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);
    p.EffectRotate(item.get(), true, 90, clWhite);
    // The turn happens in the file, so there is no earlier picture to undo to.
    EXPECT_EQ(p.UndoSteps()->Images(), 0);
    EXPECT_EQ(events.Saves, 2);
    EXPECT_EQ(events.Effects, 1);
    EXPECT_TRUE(item->Graphic()->IsEmpty());
    const testing::TToolResult peer = testing::RunTool(jpegtran, {"-copy", "all", "-rotate", "90", "-trim"}, original);
    ASSERT_EQ(peer.ExitCode, 0);
    const testing::TDecoded ours = testing::Decode(Content(file)), theirs = testing::Decode(peer.Out);
    EXPECT_EQ(ours.Pixels.Width, 96);
    EXPECT_EQ(ours.Pixels.Height, 160);
    // Compares decoded pixels, not file bytes, because the rebuilt thumbnail makes the files
    // differ even where the image data agree.
    EXPECT_TRUE(ours.Pixels.Data == theirs.Pixels.Data);
    EXPECT_EQ(TagOf(file, "Make"), "Brisval Test");
    const QSize rebuilt = JpegSize(Exiftool({"-b", "-ThumbnailImage", file}));
    EXPECT_GT(rebuilt.height(), rebuilt.width());
    EXPECT_TRUE(item->HasThumb());

    // Read-only: the pixel path, the file untouched.
    const QString locked = WriteBytes(Path("locked.jpg"), original);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    auto readOnly = RecordFor(locked);
    // Loaded first so that the turned picture stays in the record, where its size can be read
    // below; the unloaded PNG record above was emptied after its turn.
    readOnly->Load(0, 0);
    // A second processor, so its hints hold the step of this turn alone.
    TEffectProcessor q(nullptr, true);
    q.EffectRotate(readOnly.get(), true, 90, clWhite);
    EXPECT_EQ(Content(locked), original);
    EXPECT_EQ(readOnly->Graphic()->Width(), 96);
    EXPECT_EQ(readOnly->Graphic()->Height(), 160);
    EXPECT_EQ(StepHints(q), QStringList{"Free Rotate"});
}

// ---- Resize ----------------------------------------------------------------------------------------------

// The resize writes its sentinels back, keeps a picture that fits when asked (no event), and shows its
// notice with Say when it converts to 256 colours.
TEST_F(Operations, ResizeSettingsEventsAndNotice)
{
    // Declared before the scope that receives its address, so it is destroyed after it.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    // Result is the picture's size afterwards and Settings the box left in the settings object. In
    // the first row -1 x -1 is written back as 480 x 480, and 800 x 600 is fitted into it by 0.6
    // to 480 x 360. The third row already fits its 400 x 400 box and may not be enlarged, so it
    // stays 300 x 200 without an event.
    const struct {
        const char* Name;
        QSize Image;
        int Width, Height;
        bool Enlarge;
        TImageFormat Format;
        QSize Result;
        QSize Settings;
        int Events;
        bool Notice;
    } cases[] = {
        {"sentinels", {800, 600}, -1, -1, true, ifTrueColor, {480, 360}, {480, 480}, 1, false},
        {"auto", {800, 600}, 400, 400, true, ifTrueColor, {400, 300}, {400, 400}, 1, false},
        {"kept", {300, 200}, 400, 400, false, ifTrueColor, {300, 200}, {400, 400}, 0, false},
        {"256 colours", {80, 60}, 40, 40, true, ifColor256, {40, 30}, {40, 40}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The recorder is shared by all rows, so a notice from an earlier one would otherwise be
        // counted again.
        dialogs.Requests.clear();
        auto item = RecordWith(*FormatPicture(ifTrueColor, c.Image.width(), c.Image.height()));
        TOwnedPtr<TResizeSettings> s(NewObject<TResizeSettings>(nullptr));
        s->Width = c.Width, s->Height = c.Height, s->EnlargeSmallImages = c.Enlarge, s->Format = c.Format;
        s->Interpolated = c.Format != ifTrueColor;
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        p.EffectResize(item.get(), s.get());
        EXPECT_EQ(QSize(item->Graphic()->Width(), item->Graphic()->Height()), c.Result);
        // The box stays square although the picture does not: the fitted size goes to the picture,
        // not back into the settings.
        EXPECT_EQ(QSize(s->Width, s->Height), c.Settings);
        EXPECT_EQ(events.Effects, c.Events);
        // An assertion that ends the test, because the next line reads the first request and must
        // not do so when the list is empty.
        ASSERT_EQ(dialogs.Requests.size(), c.Notice ? 1u : 0u);
        if (c.Notice) EXPECT_EQ(dialogs.Requests[0].Message, ResizeQuantizationNotice());
    }
}

}  // namespace brs::test
