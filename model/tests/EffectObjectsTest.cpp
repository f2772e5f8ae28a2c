// Effect objects and effect lists: the flags of a kind, the catalogue of all effects, fresh objects and
// ResetEffect, the values the operations get, Apply's hook, the stored form assembled by hand, and
// damaged values.
#include "EffectObjectBytes.h"
#include "ImageModelSample.h"

#include "foundation/objects/ComponentStream.h"
#include "imaging/core/EnMisc.h"

#include <cmath>
#include <limits>

namespace brs::test {

using sample::TEffectListModel;

namespace {

using EffectObjects = DataModelTest;

// With efNone the SetEffect call is skipped, so the step keeps exactly the state its constructor
// left; the tests of fresh objects and the first flag row depend on that. The caller owns the
// result.
TOwnedPtr<TEffectObject> NewEffect(TEffect Kind = efNone)
{
    TOwnedPtr<TEffectObject> e(NewObject<TEffectObject>(nullptr));
    if (Kind != efNone) e->SetEffect(Kind);
    return e;
}

}  // namespace

// Checks the flags twice: by named kinds, including a change of kind on one object, then by
// ordinal over the whole enumeration. The two are independent: efRename clears both, efResize
// clears IsImageEffect but keeps NeedsPixels.
TEST_F(EffectObjects, TheKindSetsBothFlags)
{
    struct Row {
        std::vector<TEffect> Kinds;  // set in turn
        bool ImageEffect, NeedsPixels;
    };
    // The row with two kinds shows that SetEffect works the flags out afresh: efRename turns both
    // off and efBrightness must turn them on again. A version that only cleared flags would pass
    // the other rows.
    const Row rows[] = {
        {{}, true, true},  // after construction
        {{efRename}, false, false},
        {{efRename, efBrightness}, true, true},
        {{efRemoveExif}, false, false},
        {{efResize}, false, true},
        {{efFilmGrain}, true, true},
        {{efDenoise}, true, true},
        {{efLoad}, false, true},
        {{efDynamicRange}, false, true},
    };
    for (const Row& row : rows) {
        auto e = NewEffect();
        for (TEffect k : row.Kinds) e->SetEffect(k);
        EXPECT_EQ(e->IsImageEffect, row.ImageEffect) << row.Kinds.size();
        EXPECT_EQ(e->NeedsPixels, row.NeedsPixels) << row.Kinds.size();
    }
    // Ordinals 1-11, 19-26, 38-44, 54, 56, 57 are image effects; 45-50 need no pixels.
    for (int k = 0; k < EffectCount; ++k) {
        auto e = NewEffect(TEffect(k));
        // Ordinal 12 lies in a gap, so it is no image effect but needs pixels; 46 is neither.
        // Ordinal 0 is in no range and still expects true, hence the separate k == 0 below.
        const bool image = (k >= 1 && k <= 11) || (k >= 19 && k <= 26) || (k >= 38 && k <= 44) || k == 54 || k == 56 || k == 57;
        EXPECT_EQ(e->IsImageEffect, k == 0 || image) << k;
        EXPECT_EQ(e->NeedsPixels, !(k >= 45 && k <= 50)) << k;
        EXPECT_EQ(e->EffectName(), EffectNames[k]) << k;
    }
}

// Takes the shared catalogue through its order, its look-up, the filters that copy matching steps
// into another list, and its removal and rebuilding.
TEST_F(EffectObjects, TheCatalogueHoldsEveryOfferedKindSortedByName)
{
    TEffectObjects* all = AllEffects();
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->Count(), 54);
    QStringList names;
    for (int i = 0; i < all->Count(); ++i) names << all->Items(i)->EffectName();
    QStringList sorted = names;
    // The catalogue's order ignores case, so the reference copy must be sorted the same way; a
    // plain QString comparison would put capitals before small letters.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    // A kind the catalogue doesn't offer gives a null pointer, so callers must test the result
    // before using it.
    for (const TEffect missing : {efNone, efCrop, efRedEye, efDynamicRange}) EXPECT_EQ(all->FindEffect(missing), nullptr);
    EXPECT_EQ(all->FindEffect(efResize)->Effect(), efResize);
    EXPECT_TRUE(all->NeedsLoading());

    TOwnedPtr<TEffectObjects> image(NewObject<TEffectObjects>());
    all->EnumImageEffects(true, image.get());
    // 29 is the sum of the image ranges in the flag test: 11 + 8 + 7 + 3. efNone carries the flag
    // too but isn't in the catalogue, so it adds nothing.
    ASSERT_EQ(image->Count(), 29);
    QStringList imageNames;
    for (int i = 0; i < image->Count(); ++i) {
        EXPECT_TRUE(image->Items(i)->IsImageEffect);
        EXPECT_NE(image->Items(i), all->FindEffect(image->Items(i)->Effect()));  // copies
        imageNames << image->Items(i)->EffectName();
    }
    QStringList expected;
    // Walking names in catalogue order makes this check the order of the copies as well as the
    // selection. The look-up by indexOf finds the first match, so it relies on names being unique.
    for (const QString& n : names)
        if (all->Items(names.indexOf(n))->IsImageEffect) expected << n;
    EXPECT_EQ(imageNames, expected);

    TOwnedPtr<TEffectObjects> files(NewObject<TEffectObjects>());
    // The filter asks for steps whose NeedsPixels is false, which are the six ordinals 45 to 50 of
    // the flag test.
    all->EnumNeedloading(false, files.get());
    EXPECT_EQ(files->Count(), 6);  // rename, redate, properties, XMP import, the two EXIF commands
    EXPECT_FALSE(files->NeedsLoading());
    EXPECT_FALSE(TOwnedPtr<TEffectObjects>(NewObject<TEffectObjects>())->NeedsLoading());
    all->EnumImageEffects(true, nullptr);
    // Into the list itself: the matching steps are appended once.
    files->EnumNeedloading(false, files.get());
    // Source and target are the same list here: all six steps match, so 6 becomes 12. A loop that
    // looked at the growing count again would go on finding its own copies and not end.
    EXPECT_EQ(files->Count(), 12);
    files->EnumImageEffects(false, files.get());
    // None of the twelve file steps is an image effect, so asking for false matches them all and
    // doubles the list again, to 24.
    EXPECT_EQ(files->Count(), 24);

    // The catalogue goes with the data model, so the pointer in all must not be used from here on.
    // The model is set up again afterwards to leave the global state as the test found it.
    FinalizeDataModel();
    EXPECT_EQ(AllEffects(), nullptr);
    InitializeDataModel();
}

TEST_F(EffectObjects, FreshObjectsDifferOnlyInTheirThreeOwnGUIDs)
{
    // Must stand before the steps are created: they take dates and profiles while being built, and
    // two readings of a running clock could differ.
    const TFixedEffectDefaults fixed;
    auto a = NewEffect(), b = NewEffect();
    // Replaces the three identities that differ per object with the same marker, so that whatever
    // difference remains between two streams is a real one.
    const auto stored = [](TEffectObject& e) {
        QByteArray bytes = Written(e);
        for (const QString& guid : {e.GUID(), e.RenameSettings()->GUID(), e.RedateSettings()->GUID()})
            bytes.replace(guid.toLatin1(), "{own}");
        return bytes;
    };
    EXPECT_NE(a->GUID(), b->GUID());
    EXPECT_NE(a->RenameSettings()->GUID(), b->RenameSettings()->GUID());
    EXPECT_NE(a->RedateSettings()->GUID(), b->RedateSettings()->GUID());
    // Finds the first differing byte so that a failure can show its surroundings: for a difference
    // at byte 500, the 120 bytes from 440. The sizes are compared too, since a stream that is
    // merely the beginning of the other would also reach its own end.
    const QByteArray sa = stored(*a), sb = stored(*b);
    qsizetype at = 0;
    while (at < sa.size() && at < sb.size() && sa[at] == sb[at]) ++at;
    EXPECT_EQ(sa.size(), sb.size());
    EXPECT_EQ(at, sa.size()) << sa.mid(std::max<qsizetype>(0, at - 60), 120).toStdString() << " / "
                             << sb.mid(std::max<qsizetype>(0, at - 60), 120).toStdString();
    EXPECT_EQ(a->ResizeSettings()->GUID(), EffectObjectGUIDs::ResizeSettings);
    EXPECT_EQ(a->EffectFrameDesign()->Framers()->GUID(), EffectObjectGUIDs::FrameDesign);
    EXPECT_EQ(a->EffectFrameDesign()->Captions()->GUID(), EffectObjectGUIDs::FrameDesign);
    EXPECT_EQ(a->AutoLevelColors()->GUID(), EffectObjectGUIDs::AutoLevelColors);
    EXPECT_EQ(a->Properties()->IPTCTags()->GUID(), EffectObjectGUIDs::PropertiesIPTCTags);
    EXPECT_GT(a->Properties()->IPTCTags()->Count(), 10);  // the empty set of standard tags
    EXPECT_EQ(a->Color, clNone);
    EXPECT_EQ(a->WindDirection, wdCenter);
    EXPECT_TRUE(a->CropRect == TGeometryRect{});
}

TEST_F(EffectObjects, ResetEffectFixesIdentitiesAndDropsTheMetaProperties)
{
    auto e = NewEffect(efFrame);
    // Gives the reset a nested object to work on; the check on AccentFramer below shows that fixed
    // identities reach down into the framers.
    e->EffectFrameDesign()->AddFramer();
    ResetEffect(e.get());
    EXPECT_EQ(e->GUID(), "{0444CA8A-2680-476A-9D8C-13238056D947}");
    EXPECT_EQ(e->RenameSettings()->GUID(), "{0444CA8A-2680-476A-9D8C-13238056D947}");
    EXPECT_EQ(e->RedateSettings()->GUID(), "{E70C3D96-AB53-4F72-8E6E-184AEC1FFF73}");
    EXPECT_EQ(e->RedateSettings()->FileDate, 0);
    EXPECT_EQ(e->RedateSettings()->FileTime, 0);
    EXPECT_EQ(e->RedateSettings()->ExifDateTime, 0);
    EXPECT_EQ(e->Properties(), nullptr);
    EXPECT_EQ(e->EffectFrameDesign()->GUID(), "{2C36DB5E-E252-4A0C-A0C1-6B009C093073}");
    EXPECT_EQ(e->EffectFrameDesign()->Framers()->Items(0)->AccentFramer()->GUID(), "{B855C520-3B27-4483-BAEE-C35507168E5E}");
    // A copy into a reset step brings the meta properties back.
    auto source = NewEffect(efIPTC);
    source->Properties()->DetailName = QStringLiteral("Harbour");
    // The target has no Properties object after the reset, so Assign has to create one before it
    // can copy DetailName.
    e->Assign(source.get());
    ASSERT_NE(e->Properties(), nullptr);
    EXPECT_EQ(e->Properties()->DetailName, "Harbour");
    ResetEffect(nullptr);
}

// The three functions read the same EffectValue: the integer is cut towards zero and held within
// 32 bits, the byte is held within 0 to 255, and the real number is passed on if finite.
TEST_F(EffectObjects, TheOperationsGetTruncatedClampedValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Row {
        TEffect Kind;
        double Value;
        int Int;
        int Byte;
        double Real;
    };
    // -2.9 gives -2, not -3, and then byte 0. Infinities are not clamped like 1e300 but replaced
    // by the start value, as NaN is: efGamma gives 1.2, hence integer 1. The start value is
    // clamped in turn, so 256 for efFillFlash becomes byte 255.
    const Row rows[] = {
        {efBrightness, 2.9, 2, 2, 2.9},
        {efBrightness, -2.9, -2, 0, -2.9},
        {efSharpen, 300, 300, 255, 300},  // not wrapped to 44
        {efAddNoise, -7, -7, 0, -7},
        {efSharpen, 1e300, INT32_MAX, 255, 1e300},
        {efSharpen, -1e300, INT32_MIN, 0, -1e300},
        {efSharpen, nan, 80, 80, 80},        // the kind's start value
        {efGamma, inf, 1, 1, 1.2},
        {efGaussianBlur, -inf, 2, 2, 2},
        {efRotateFree, nan, 0, 0, 0},
        {efFillFlash, nan, 256, 255, 256},
    };
    for (const Row& row : rows) {
        auto e = NewEffect(row.Kind);
        e->EffectValue = row.Value;
        EXPECT_EQ(EffectIntValue(*e), row.Int) << row.Value;
        EXPECT_EQ(EffectByteValue(*e), row.Byte) << row.Value;
        // A NaN that slipped through would fail here, because it compares unequal to everything.
        EXPECT_DOUBLE_EQ(EffectFiniteValue(*e), row.Real) << row.Value;
    }
}

TEST_F(EffectObjects, ApplyGoesThroughTheInstalledHookOnly)
{
    auto e = NewEffect(efBrightness);
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    // Without an item nothing happens, not even the cursor.
    int calls = 0;
    // The hook holds a reference to the local counter, so it has to be taken out before this
    // function returns; the call with nullptr further down does that.
    SetEffectApplyHook([&calls](TEffectObject&, TImageItem&, TEffectProcessor*) { ++calls; });
    const int cursor = HourglassCount();
    e->Apply(nullptr, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(HourglassCount(), cursor);
    e->Apply(item.get(), nullptr);
    EXPECT_EQ(calls, 1);
    // Without a hook the error names the kind.
    SetEffectApplyHook(nullptr);
    // Caught by hand because the text of the message matters, which EXPECT_THROW doesn't look at.
    try {
        e->Apply(item.get(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception& x) {
        EXPECT_TRUE(x.Message().contains("efBrightness")) << x.Message().toStdString();
        EXPECT_TRUE(x.Message().contains("Brightness")) << x.Message().toStdString();
    }
}

// ---- The stored form -----------------------------------------------------------------------------------------

TEST_F(EffectObjects, AResizeStepInAModelIsItsGoldenStreamAndReadsBack)
{
    const TFixedEffectDefaults fixed;
    TOwnedPtr<TEffectListModel> model(NewObject<TEffectListModel>());
    TEffectObject* step = model->Effects()->Add();
    step->SetEffect(efResize);
    step->ResizeSettings()->Width = 800;
    // The reset comes last: it swaps the step's own identities for the fixed ones in the golden
    // bytes and drops the meta properties, while the kind and the width stay.
    ResetEffect(step);

    const QByteArray expected = ModelStream("TEffectListModel", [](TBytes& b) {
        b.Name("Effects").Raw({vaCollection, vaList});
        ResizeEffectBytes(b);
        b.Raw({0, 0});  // end of the step, end of the list
    });
    // Only the plain form is compared byte by byte; the compressed one is checked by what it reads
    // back. Both passes use the same file name, so the second save replaces the first.
    for (const bool compressed : {false, true}) {
        const QString file = Scratch.filePath(QStringLiteral("effects.bin"));
        model->Save(file, compressed);
        if (!compressed) EXPECT_EQ(Content(file).toHex(' '), expected.toHex(' '));

        TOwnedPtr<TEffectListModel> loaded(NewObject<TEffectListModel>());
        loaded->Load(file, compressed);
        ASSERT_EQ(loaded->Effects()->Count(), 1);
        TEffectObject* read = loaded->Effects()->Items(0);
        EXPECT_EQ(read->Effect(), efResize);
        // A new step starts with this flag true and the golden bytes have no entry for it, so
        // false shows that reading Effect sets the flags as SetEffect does.
        EXPECT_FALSE(read->IsImageEffect);
        EXPECT_EQ(read->ResizeSettings()->Width, 800);
        EXPECT_EQ(read->GUID(), "{0444CA8A-2680-476A-9D8C-13238056D947}");
        EXPECT_EQ(read->RedateSettings()->GUID(), "{E70C3D96-AB53-4F72-8E6E-184AEC1FFF73}");
        EXPECT_EQ(read->EffectFrameDesign()->GUID(), "{2C36DB5E-E252-4A0C-A0C1-6B009C093073}");
        // A step read keeps its meta properties; reset again it writes the same bytes.
        ResetEffect(read);
        EXPECT_EQ(WriteComponentToBytes(*loaded).toHex(' '), expected.toHex(' '));
    }
}

TEST_F(EffectObjects, DamagedValuesReadCleanlyOrFail)
{
    const TFixedEffectDefaults fixed;
    // Builds a list of one efSharpen step with one further property. Effect is written first, so
    // the kind is already known when the damaged value is read.
    const auto stream = [](const std::function<void(TBytes&)>& Value) {
        return ModelStream("TEffectListModel", [&](TBytes& b) {
            b.Name("Effects").Raw({vaCollection, vaList});
            b.Name("Effect").Ident("efSharpen");
            Value(b);
            b.Raw({0, 0});
        });
    };
    // The inner function copies v because it runs later, inside stream. The number is stored in
    // the ten-byte extended form, which can carry NaN and 1e300 unchanged.
    const auto extended = [](double v) {
        return [v](TBytes& b) {
            b.Name("EffectValue").Raw({vaExtended});
            for (uint8_t byte : DoubleToExtended(v)) b.Raw({byte});
        };
    };
    struct Row {
        const char* Case;
        QByteArray Bytes;
        bool Reads;
        int Byte;  // what the sharpen operation would get
    };
    // Odd numbers are accepted on reading and dealt with on use: NaN yields 80, the start value of
    // efSharpen, and 1e300 yields 255. Unknown identifiers make the read fail, whether in
    // WindDirection beside a valid Effect or in Effect itself.
    const Row rows[] = {
        {"NaN", stream(extended(std::numeric_limits<double>::quiet_NaN())), true, 80},
        {"1e300", stream(extended(1e300)), true, 255},
        {"-1e300", stream(extended(-1e300)), true, 0},
        {"unknown kind", stream([](TBytes& b) { b.Name("WindDirection").Ident("wdUp"); }), false, 0},
        {"unknown effect", ModelStream("TEffectListModel", [](TBytes& b) {
             b.Name("Effects").Raw({vaCollection, vaList}).Name("Effect").Ident("efTeleport").Raw({0, 0}); }), false, 0},
        {"meta properties after a reset", stream([](TBytes& b) { b.Name("Properties.DetailName").Str("x"); }), true, 0},
    };
    for (const Row& row : rows) {
        TOwnedPtr<TEffectListModel> model(NewObject<TEffectListModel>());
        TModelStream in;
        in.write(row.Bytes);
        if (!row.Reads) {
            // A failed read must also leave the list empty, so that no half-read step remains in
            // the model.
            EXPECT_THROW(model->FromStream(in, false), Exception) << row.Case;
            EXPECT_EQ(model->Effects()->Count(), 0) << row.Case;
            continue;
        }
        ASSERT_NO_THROW(model->FromStream(in, false)) << row.Case;
        ASSERT_EQ(model->Effects()->Count(), 1) << row.Case;
        if (row.Byte) EXPECT_EQ(EffectByteValue(*model->Effects()->Items(0)), row.Byte) << row.Case;
    }
}

}  // namespace brs::test
