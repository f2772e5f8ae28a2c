// The composite tone effects: their undo steps and events, each result against a reference composed here
// from the transforms, blends and simple operations by the effect's own steps, the automatic colour
// correction on a chart of named colours, the polarizer's colours from the settings, the merges' resizing
// and resolution, and what a failing inner step leaves.
#include "EffectTestSupport.h"

#include "transforms/Feathering.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic.h"

namespace brs::test {

namespace {

class ToneEffects : public EffectTest {};

using TOperation = std::function<void(TEffectProcessor&, TImageItem*)>;

constexpr TColor PolarizerBlue = TColor(97 | 148 << 8 | 231 << 16);

// A picture with dark, bright and detailed parts, so that masks and blends have work on both sides.
std::unique_ptr<TDibGraphic> Scene(int Width = 48, int Height = 36, int Salt = 0)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 150, 300);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const bool sky = y < Height / 3;
            const int v = (x * 37 + y * 11 + Salt * 5) % 64;
            g->SetRGB(x, y, sky ? MakeRgb(uint8_t(150 + v), uint8_t(180 + v / 2), 240)
                                : MakeRgb(uint8_t(20 + x * 3 + v), uint8_t(40 + y * 4), uint8_t(v * 3)));
        }
    return g;
}

// Top blended over a copy of Base in Mode at Opacity, all channels, no key.
std::unique_ptr<TDibGraphic> Blended(const TDibGraphic& Base, TDibGraphic& Top, TBlendMode Mode, int Opacity)
{
    auto out = CopyOf(&Base);
    TBlender blender;
    blender.BlendInto(Mode, out.get(), &Top, out.get(), Opacity, 7, NoColor, NoColor);
    return out;
}

// A sepia copy with every channel at Level per cent blended over the picture at full opacity.
std::unique_ptr<TDibGraphic> SepiaBlended(const TDibGraphic& Picture, int Level, TBlendMode Mode)
{
    auto sepia = CopyOf(&Picture);
    TSephiaTransform t;
    TOwnedPtr<TAutoLevelColorValues> levels(NewObject<TAutoLevelColorValues>());
    for (TAutoLevelColor c : {alcRed, alcGreen, alcBlue}) levels->SetLevel(c, Level);
    t.SetColorValues(levels.get());
    t.Apply(sepia.get());
    return Blended(Picture, *sepia, Mode, 256);
}

// The picture mixed with Second where Mask is dark.
std::unique_ptr<TDibGraphic> Mixed(TDibGraphic& Picture, TDibGraphic& Second, TDibGraphic& Mask)
{
    auto out = std::make_unique<TDibGraphic>();
    TFeathering::MixByMask(&Picture, &Second, *out, &Mask);
    return out;
}

// A copy of the picture through the mask operations: threshold, blur (scaled radius), optionally inverted.
std::unique_ptr<TDibGraphic> MaskOf(const TDibGraphic& Picture, uint8_t Threshold, double Radius, bool Invert)
{
    TEffectProcessor scratch(nullptr, false);
    auto record = RecordWith(Picture);
    scratch.EffectMask(record.get(), Threshold);
    scratch.EffectGaussianBlur(record.get(), true, Radius, true);
    if (Invert) scratch.EffectNegative(record.get());
    return CopyOf(record->Graphic());
}

std::unique_ptr<TDibGraphic> Polarized(const TDibGraphic& Picture, int Amount, TColor From, TColor To)
{
    auto out = CopyOf(&Picture);
    TBlender blender;
    blender.GradientMultiply(out.get(), out.get(), From, To, 1, Amount);
    return out;
}

// The layer colour of the automatic colour correction, by hand: the inverse of Colour lifted by its grey.
TColor CorrectionColour(TColor Colour, int Method)
{
    const int r = 255 - (Colour & 0xFF), g = 255 - (Colour >> 8 & 0xFF), b = 255 - (Colour >> 16 & 0xFF);
    const int max = std::max({r, g, b}), min = std::min({r, g, b}), mean = (r + g + b) / 3;
    const int lift = Method == 0 ? 255 - max : Method == 1 ? max - mean : Method == 2 ? max - min : 0;
    auto add = [lift](int v) { return std::min(v + lift, 255); };
    return TColor(add(r) | add(g) << 8 | add(b) << 16);
}

std::unique_ptr<TDibGraphic> Corrected(const TDibGraphic& Picture, TColor Colour, int Method, int Opacity)
{
    TDibGraphic layer;
    layer.NewImage(Picture.Width(), Picture.Height(), ifTrueColor, nullptr, 0, 0);
    const TColor c = CorrectionColour(Colour, Method);
    layer.Fill(MakeRgb(uint8_t(c & 0xFF), uint8_t(c >> 8 & 0xFF), uint8_t(c >> 16 & 0xFF)));
    return Blended(Picture, layer, bmOverlay, Opacity);
}

// The glamour by its steps: a copy blurred with the scaled Radius, gamma 2, contrast changed by Contrast,
// overlaid at Opacity.
std::unique_ptr<TDibGraphic> Glamorous(const TDibGraphic& Picture, double Radius, int Contrast, int Opacity)
{
    auto soft = CopyOf(&Picture);
    TGaussianBlurTransform blur;
    blur.Radius = GaussianBlurRadius(Radius, Picture.Width(), Picture.Height());
    blur.Apply(soft.get());
    TGammaTransform gamma;
    gamma.SetGamma(2);
    gamma.Apply(soft.get());
    TContrastTransform contrast;
    contrast.IncreaseContrast = Contrast >= 0;
    contrast.SetFactor(std::abs(Contrast));
    contrast.Apply(soft.get());
    return Blended(Picture, *soft, bmOverlay, Opacity);
}

// The film grain layer of a seed, by the effect's steps.
std::unique_ptr<TDibGraphic> Grain(int Width, int Height, uint64_t Seed)
{
    auto grain = std::make_unique<TDibGraphic>();
    grain->NewImage(Width, Height, ifTrueColor, nullptr, 0, 0);
    grain->Fill(MakeRgb(127, 127, 127));
    TNoiseTransform noise;
    noise.Amount = 210;
    noise.Seed = Seed;
    noise.Apply(grain.get());
    TConvertToGrayTransform grey;
    grey.TargetFormat = ifTrueColor;  // a grey picture in 256 levels the blur refuses
    grey.Apply(grain.get());
    TGaussianBlurTransform blur;
    blur.Radius = 0.7;
    blur.Apply(grain.get());
    return grain;
}

// Runs Operation on a record of Picture with a processor without undo and returns the result.
std::unique_ptr<TDibGraphic> Applied(const TDibGraphic& Picture, const TOperation& Operation, uint64_t Seed = 0)
{
    auto item = RecordWith(Picture);
    TEffectProcessor p(nullptr, false);
    p.NoiseSeed = Seed;
    Operation(p, item.get());
    return CopyOf(item->Graphic());
}

}  // namespace

// Per composite: the steps it stores, the events it fires, whether the picture changes, and that undo
// brings the picture back.
TEST_F(ToneEffects, StepsEventsAndUndo)
{
    struct TCase {
        const char* Name;
        TOperation Run;
        QStringList Hints;
        int Events;
        bool Changes;
    };
    const TCase cases[] = {
        {"auto colour correction", [](auto& p, auto* i) { p.EffectAutoColorCorrection(i, 128, NoColor, 0); }, {"Auto Color Correction"}, 1, true},
        {"auto fix", [](auto& p, auto* i) { p.EffectAutoFix(i); }, {"Auto Fix-Up"}, 4, true},
        {"enrich shadow", [](auto& p, auto* i) { p.EffectEnrichShadow(i, 60); }, {"Shadow Enriching"}, 1, true},
        {"high key", [](auto& p, auto* i) { p.EffectHighKey(i, 60); }, {"High Key Filter"}, 1, true},
        {"glamour", [](auto& p, auto* i) { p.EffectGlamour(i, 25); }, {"Glamour Filter"}, 1, true},
        {"film grain 0", [](auto& p, auto* i) { p.EffectFilmGrain(i, 0); }, {"Film Grain"}, 1, false},
        {"film grain 40", [](auto& p, auto* i) { p.EffectFilmGrain(i, 40); }, {"Film Grain"}, 1, true},
        {"polarize", [](auto& p, auto* i) { p.EffectPolarize(i, 50); }, {"Polarize"}, 1, true},
        {"polarize advanced", [](auto& p, auto* i) { p.EffectPolarizeAdv(i, 50); }, {"Polarize"}, 0, true},
        {"dynamic sharpen", [](auto& p, auto* i) { p.EffectDynamicSharpen(i, 80); }, {"Dynamic Sharpen"}, 1, true},
        {"average colour", [](auto& p, auto* i) { p.FindAvgImageColor(i->Graphic()); }, {}, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto item = RecordWith(*Scene());
        auto before = CopyOf(item->Graphic());
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        c.Run(p, item.get());
        EXPECT_EQ(StepHints(p), c.Hints);
        EXPECT_EQ(p.UndoIndex, c.Hints.size() - 1);
        EXPECT_TRUE(p.UseUndo);
        EXPECT_EQ(events.Effects, c.Events);
        for (TPersistent* sender : events.Senders) EXPECT_EQ(sender, item.get());
        EXPECT_EQ(!SamePicture(*item->Graphic(), *before), c.Changes);
        EXPECT_EQ(item->Graphic()->XDotsPerInch(), 150);
        EXPECT_EQ(item->Graphic()->YDotsPerInch(), 300);
        if (!c.Hints.isEmpty()) {
            p.EffectUndo(item.get());
            EXPECT_TRUE(SamePicture(*item->Graphic(), *before));
        }
    }
}

// Each composite equals the reference made here by its steps.
TEST_F(ToneEffects, EachEqualsItsStepsComposedByHand)
{
    const auto scene = Scene();
    struct TCase {
        const char* Name;
        TOperation Run;
        std::function<std::unique_ptr<TDibGraphic>(TDibGraphic&)> Reference;
    };
    const TCase cases[] = {
        {"glamour 25: blur radius 5, contrast -2, overlay at 64", [](auto& p, auto* i) { p.EffectGlamour(i, 25); },
         [](TDibGraphic& s) { return Glamorous(s, 5, -2, 64); }},
        {"glamour 7: radius 1, contrast 0, overlay at 18 (256 x 7 / 100 = 17.92)",
         [](auto& p, auto* i) { p.EffectGlamour(i, 7); }, [](TDibGraphic& s) { return Glamorous(s, 1, 0, 18); }},
        {"enrich shadow 40: sepia at 215 multiplied", [](auto& p, auto* i) { p.EffectEnrichShadow(i, 40); },
         [](TDibGraphic& s) { return SepiaBlended(s, 215, bmMultiply); }},
        {"high key 90: sepia at 90 screened", [](auto& p, auto* i) { p.EffectHighKey(i, 90); },
         [](TDibGraphic& s) { return SepiaBlended(s, 90, bmScreen); }},
        {"polarize 60", [](auto& p, auto* i) { p.EffectPolarize(i, 60); },
         [](TDibGraphic& s) { return Polarized(s, 60, PolarizerBlue, clWhite); }},
        {"polarize advanced 70", [](auto& p, auto* i) { p.EffectPolarizeAdv(i, 70); },
         [](TDibGraphic& s) {
             auto sky = MaskOf(*SepiaBlended(s, 205, bmMultiply), 100, 4, true);
             return Mixed(s, *Polarized(s, 70, PolarizerBlue, clWhite), *sky);
         }},
        {"dynamic sharpen 90", [](auto& p, auto* i) { p.EffectDynamicSharpen(i, 90); },
         [](TDibGraphic& s) {
             auto edges = MaskOf(s, 128, 2, true);
             auto sharp = CopyOf(&s);
             TSharpenTransform t;
             t.Strength = 90;
             t.Apply(sharp.get());
             return Mixed(s, *sharp, *edges);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto expected = c.Reference(*scene);
        EXPECT_TRUE(SamePicture(*Applied(*scene, c.Run), *expected));
    }
}

// Film grain: the layer of the processor's seed overlaid at 256 x amount / 100 rounded; the same seed gives
// the same grain, another seed another; added noise takes the same seed.
TEST_F(ToneEffects, FilmGrainFollowsItsSeed)
{
    const auto scene = Scene();
    const auto grain = Grain(scene->Width(), scene->Height(), 4242);
    const struct {
        int Amount, Opacity;
    } cases[] = {{0, 0}, {33, 84}, {50, 128}, {100, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Amount);
        auto result = Applied(*scene, [&](auto& p, auto* i) { p.EffectFilmGrain(i, c.Amount); }, 4242);
        EXPECT_TRUE(SamePicture(*result, *Blended(*scene, *grain, bmOverlay, c.Opacity)));
    }
    auto grainy = [&](uint64_t Seed) { return Applied(*scene, [](auto& p, auto* i) { p.EffectFilmGrain(i, 70); }, Seed); };
    EXPECT_TRUE(SamePicture(*grainy(7), *grainy(7)));
    EXPECT_FALSE(SamePicture(*grainy(7), *grainy(8)));
    // Added noise draws from the same seed.
    auto noisy = CopyOf(scene.get());
    TNoiseTransform noise;
    noise.Amount = 60;
    noise.Seed = 4242;
    noise.Apply(noisy.get());
    EXPECT_TRUE(SamePicture(*Applied(*scene, [](auto& p, auto* i) { p.EffectAddNoise(i, 60); }, 4242), *noisy));
}

// HighKey runs its sepia with the caller's progress; EnrichShadow reports only its blend.
TEST_F(ToneEffects, ProgressOfTheSepiaStep)
{
    for (const bool highKey : {true, false}) {
        SCOPED_TRACE(highKey ? "high key" : "enrich shadow");
        auto item = RecordWith(*Scene());
        TEffectProcessor p(nullptr, false);
        int sepia = 0, blend = 0;
        p.OnProgress = TVavuvuroProgressEvent::FromFunction(
            [&](TPersistent* Sender, uint8_t) {
                sepia += dynamic_cast<TSephiaTransform*>(Sender) != nullptr;
                blend += dynamic_cast<TBlender*>(Sender) != nullptr;
            },
            this);
        if (highKey)
            p.EffectHighKey(item.get(), 50);
        else
            p.EffectEnrichShadow(item.get(), 50);
        EXPECT_EQ(sepia > 0, highKey);
        EXPECT_GT(blend, 0);
    }
}

// Every grey method on a chart of named colours, with the colour given; with -1 the chart's median colour
// is measured, and a given colour is used as it is.
TEST_F(ToneEffects, AutoColorCorrectionOnANamedColourChart)
{
    const TColor named[] = {clRed,    clLime,   clBlue, clYellow, clAqua,   clFuchsia,    clNavy,    clMaroon, clOlive,
                            clTeal,   clGray,   clSilver, clBlack, clWhite, clSkyBlue, clMoneyGreen, clCream, clPurple};
    TDibGraphic chart;
    chart.NewImage(6 * 4, 3 * 4, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < chart.Height(); ++y)
        for (int x = 0; x < chart.Width(); ++x) {
            const TColor c = named[(y / 4) * 6 + x / 4];
            chart.SetRGB(x, y, MakeRgb(uint8_t(c & 0xFF), uint8_t(c >> 8 & 0xFF), uint8_t(c >> 16 & 0xFF)));
        }
    for (const TColor colour : named)
        for (int method = 0; method <= 3; ++method) {
            SCOPED_TRACE(::testing::Message() << std::hex << int(colour) << " method " << method);
            auto result = Applied(chart, [&](auto& p, auto* i) { p.EffectAutoColorCorrection(i, 200, colour, method); });
            EXPECT_TRUE(SamePicture(*result, *Corrected(chart, colour, method, 200)));
        }
    // The chart's median colour differs from the colour given next.
    const TColor median = FindAvgImageColor(&chart);
    const TColor given = clNavy;
    ASSERT_NE(median, given);
    TEffectProcessor p(nullptr, false);
    EXPECT_EQ(p.FindAvgImageColor(&chart), median);
    auto measured = Applied(chart, [](auto& p, auto* i) { p.EffectAutoColorCorrection(i, 256, NoColor, 2); });
    EXPECT_TRUE(SamePicture(*measured, *Corrected(chart, median, 2, 256)));
    auto explicitly = Applied(chart, [&](auto& p, auto* i) { p.EffectAutoColorCorrection(i, 256, given, 2); });
    EXPECT_TRUE(SamePicture(*explicitly, *Corrected(chart, given, 2, 256)));
    EXPECT_FALSE(SamePicture(*explicitly, *measured));
}

// Auto fix: the three operations in their order on the picture, one step, undo switched on again.
TEST_F(ToneEffects, AutoFixIsThreeOperationsInOneStep)
{
    auto scene = Scene();
    auto expected = Applied(*scene, [](auto& p, auto* i) {
        p.EffectLighten(i, 1);
        TOwnedPtr<TAutoLevelColorValues> none(NewObject<TAutoLevelColorValues>());
        p.EffectAutoLevels(i, -10, none.get());
        p.EffectAutoColorCorrection(i, 60, NoColor, 0);
    });
    auto item = RecordWith(*scene);
    TEffectProcessor p(nullptr, true);
    p.EffectAutoFix(item.get());
    EXPECT_TRUE(SamePicture(*item->Graphic(), *expected));
    EXPECT_EQ(StepHints(p), QStringList{"Auto Fix-Up"});
}

// The polarizer's colours come from the settings section "Effects"; missing or malformed values give the
// defaults.
TEST_F(ToneEffects, PolarizerColoursFromTheSettings)
{
    const auto scene = Scene();
    const QString section = QStringLiteral("Effects");
    const TColor green = TColor(10 | 200 << 8 | 30 << 16), dark = TColor(90 << 16);
    struct TCase {
        const char* Name;
        Variant From, To;
        TColor ExpectedFrom, ExpectedTo;
    };
    const TCase cases[] = {
        {"none stored", Variant(), Variant(), PolarizerBlue, clWhite},
        {"both stored", Variant(int(green)), Variant(int(dark)), green, dark},
        {"text", Variant(QStringLiteral("blue")), Variant(QStringLiteral("#FFFFFF")), PolarizerBlue, clWhite},
        {"out of range", Variant(-5), Variant(0x1000000), PolarizerBlue, clWhite},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& [name, value] : {std::pair{"PolarizerFrom", c.From}, std::pair{"PolarizerTo", c.To}}) {
            if (value.IsEmptyOrNull())
                DeleteFromRegistry(section, QString::fromLatin1(name));
            else
                WriteToRegistry(section, QString::fromLatin1(name), value);
        }
        auto result = Applied(*scene, [](auto& p, auto* i) { p.EffectPolarize(i, 80); });
        EXPECT_TRUE(SamePicture(*result, *Polarized(*scene, 80, c.ExpectedFrom, c.ExpectedTo)));
    }
    DeleteFromRegistry(section, QStringLiteral("PolarizerFrom"));
    DeleteFromRegistry(section, QStringLiteral("PolarizerTo"));
}

// Dynamic sharpening keeps the picture's resolution; a resolution of 0 becomes 96.
TEST_F(ToneEffects, DynamicSharpenResolution)
{
    for (const int dpi : {0, 150}) {
        SCOPED_TRACE(dpi);
        auto item = RecordWith(*Scene());
        item->Graphic()->SetXDotsPerInch(uint16_t(dpi));
        item->Graphic()->SetYDotsPerInch(uint16_t(dpi));
        TEffectProcessor p(nullptr, false);
        p.EffectDynamicSharpen(item.get(), 60);
        EXPECT_EQ(item->Graphic()->XDotsPerInch(), dpi == 0 ? 96 : dpi);
        EXPECT_EQ(item->Graphic()->YDotsPerInch(), dpi == 0 ? 96 : dpi);
    }
}

// Dynamic range: the other picture's record is resized in place to the base's size; the base stays where
// its blurred threshold mask is white (inverted with swap); the target keeps its resolution.
TEST_F(ToneEffects, DynamicRangeMergesThroughTheBaseMask)
{
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        auto dark = RecordWith(*Scene(48, 36, 1));
        auto light = RecordWith(*Scene(30, 20, 2));
        TEffectProcessor reference(nullptr, false);
        TImageItem* base = swap ? light.get() : dark.get();
        auto other = RecordWith(*(swap ? dark : light)->Graphic());
        TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));
        size->Width = base->Graphic()->Width(), size->Height = base->Graphic()->Height();
        size->Proportional = false;
        reference.EffectResize(other.get(), size.get());
        auto mask = MaskOf(*base->Graphic(), 120, 1.5, swap);
        auto expected = Mixed(*base->Graphic(), *other->Graphic(), *mask);

        auto target = RecordWith(*Scene(10, 10, 3));
        target->Graphic()->SetXDotsPerInch(222);
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        p.EffectDynamicRange(target.get(), dark.get(), light.get(), 120, 1.5, swap);
        EXPECT_TRUE(SamePicture(*target->Graphic(), *expected));
        EXPECT_EQ(target->Graphic()->XDotsPerInch(), 222);
        const TImageItem* resized = swap ? dark.get() : light.get();
        EXPECT_EQ(resized->Graphic()->Width(), base->Graphic()->Width());
        EXPECT_EQ(resized->Graphic()->Height(), base->Graphic()->Height());
        EXPECT_EQ(StepHints(p), QStringList{"Dynamic Range"});
        EXPECT_EQ(events.Senders, std::vector<TPersistent*>{target.get()});
    }
    // Without a second picture nothing is stored and the target stays.
    auto target = RecordWith(*Scene());
    auto before = CopyOf(target->Graphic());
    auto empty = RecordWith(TDibGraphic());
    TEffectProcessor p(nullptr, true);
    EXPECT_THROW(p.EffectDynamicRange(target.get(), target.get(), empty.get(), 100, 2, false), Exception);
    EXPECT_FALSE(p.CanUndo());
    EXPECT_TRUE(SamePicture(*target->Graphic(), *before));
}

// A failing inner step raises its own message; the step stored before stays, the picture is as it was, the
// undo switch is on again and no event fires.
TEST_F(ToneEffects, FailingInnerStepKeepsTheStoredStep)
{
    {
        auto item = RecordWith(*FormatPicture(ifColor256, 30, 20));
        auto before = CopyOf(item->Graphic());
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        try {
            p.EffectGlamour(item.get(), 40);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "GBlur only works for 24-bit bitmaps");
        }
        EXPECT_EQ(StepHints(p), QStringList{"Glamour Filter"});
        EXPECT_TRUE(SamePicture(*item->Graphic(), *before));
        EXPECT_EQ(events.Effects, 0);
    }
    {
        // The auto levels of the fix stop it.
        auto item = RecordWith(*Scene());
        TEffectProcessor p(nullptr, true);
        p.OnProgress = TVavuvuroProgressEvent::FromFunction(
            [](TPersistent* Sender, uint8_t) {
                if (dynamic_cast<TAutoLevelTransform*>(Sender)) throw Exception(QStringLiteral("stopped"));
            },
            this);
        EXPECT_THROW(p.EffectAutoFix(item.get()), Exception);
        EXPECT_TRUE(p.UseUndo);
        EXPECT_EQ(StepHints(p), QStringList{"Auto Fix-Up"});
    }
}

// Gaussian blur, noise removal and glamour take true colour only: a greyscale photo goes through them as a
// true-colour copy and stays grey, with the grey of what the same operation makes of the copy.
TEST_F(ToneEffects, TrueColourOnlyOperationsTakeAGreyPictureAndKeepItGrey)
{
    const std::map<std::string, std::function<void(TEffectProcessor&, TImageItem*)>> operations{
        {"blur", [](TEffectProcessor& p, TImageItem* i) { p.EffectGaussianBlur(i, true, 3, true); }},
        {"denoise", [](TEffectProcessor& p, TImageItem* i) { p.EffectDenoise(i, 80); }},
        {"glamour", [](TEffectProcessor& p, TImageItem* i) { p.EffectGlamour(i, 60); }}};
    const auto grey = FormatPicture(ifGray256, 60, 40);
    TDibGraphic colour;
    colour.NewImage(60, 40, ifTrueColor, nullptr, 150, 300);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) colour.SetRGB(x, y, grey->GetRGB(x, y));
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        auto item = RecordWith(*grey);
        auto reference = RecordWith(colour);
        TEffectProcessor p(nullptr, false);
        ASSERT_NO_THROW(operation(p, item.get()));
        operation(p, reference.get());
        const TDibGraphic& g = *item->Graphic();
        ASSERT_EQ(g.ImageFormat(), ifGray256);
        ASSERT_EQ(QSize(g.Width(), g.Height()), QSize(60, 40));
        EXPECT_FALSE(SamePicture(g, *grey)) << "unchanged";
        int worst = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const TRgb r = reference->Graphic()->GetRGB(x, y);
                const int level = Round(0.299 * r.Red + 0.587 * r.Green + 0.114 * r.Blue);
                worst = std::max(worst, std::abs(g.GetRGB(x, y).Red - level));
            }
        EXPECT_LE(worst, 1);
    }
}

}  // namespace brs::test
