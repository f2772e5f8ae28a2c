// Named script objects and the table of effect kinds.
#include "ModelTestSupport.h"

namespace brs::test {

// ---- Named script objects --------------------------------------------------------------------------------

namespace {
// An object that tells when it is freed.
class TWatched : public TPersistent {
public:
    // The flag belongs to the test and is bound by reference, so it has to outlive the object,
    // whose destructor writes through it.
    explicit TWatched(bool& Freed) : FFreed(Freed) {}
    ~TWatched() override { FFreed = true; }

private:
    bool& FFreed;
};
}  // namespace

TEST_F(ModelTest, AddingANameTwiceKeepsOneEntryWithTheLatestObject)
{
    TCustomScriptObjects list;
    TOwnedPtr<TImageItem> first(NewObject<TImageItem>(nullptr));
    TOwnedPtr<TImageItem> second(NewObject<TImageItem>(nullptr));
    TCustomScriptObject* a = list.AddCustom(QStringLiteral("ImageItem"), first.get());
    // The name differs from the first in case alone, so the existing entry is returned. It keeps
    // its first spelling, "ImageItem", but now refers to the second object.
    TCustomScriptObject* b = list.AddCustom(QStringLiteral("IMAGEITEM"), second.get());
    EXPECT_EQ(a, b);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->ObjectName, "ImageItem");
    EXPECT_EQ(list.Items(0)->ObjectRef, second.get());
    list.AddCustom(QStringLiteral("Options"), nullptr);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ModelTest, FindCustomIgnoresCase)
{
    TCustomScriptObjects list;
    list.AddCustom(QStringLiteral("Model"), nullptr);
    TCustomScriptObject* image = list.AddCustom(QStringLiteral("ImageItem"), nullptr);
    // "Image" is a prefix of "ImageItem" and must not match: a lookup compares whole names,
    // ignoring case. An unknown or empty name gives null.
    const std::pair<const char*, TCustomScriptObject*> cases[] = {
        {"imageitem", image}, {"IMAGEITEM", image}, {"ImageItem", image}, {"Image", nullptr}, {"", nullptr}};
    for (const auto& [name, found] : cases) EXPECT_EQ(list.FindCustom(QString::fromLatin1(name)), found) << name;
}

TEST_F(ModelTest, FreeingTheListLeavesTheObjectsAndCopiesShareThem)
{
    bool freed = false;
    // A raw pointer, because the list does not own what it names. The test deletes the object
    // itself, after both lists are gone.
    auto* watched = new TWatched(freed);
    {
        TCustomScriptObjects list;
        list.AddCustom(QStringLiteral("Watched"), watched);
        TCustomScriptObjects copy;
        copy.Assign(&list);
        ASSERT_EQ(copy.Count(), 1);
        EXPECT_EQ(copy.Items(0)->ObjectRef, watched);
        // IsStored is asked only when the property is published, because && stops before
        // GetPropInfo otherwise. Either an unpublished or an unstored ObjectRef passes.
        EXPECT_FALSE(IsPublishedProp(*copy.Items(0), QStringLiteral("ObjectRef")) &&
                     GetPropInfo(*copy.Items(0), QStringLiteral("ObjectRef"))->IsStored(*copy.Items(0)));
        EXPECT_FALSE(Written(*copy.Items(0)).contains("ObjectRef"));
    }
    EXPECT_FALSE(freed);
    delete watched;
    EXPECT_TRUE(freed);
}

// ---- Effect kinds --------------------------------------------------------------------------------------------

TEST_F(ModelTest, TheKindsTableHoldsEveryKindAtItsOrdinalWithItsIdentifier)
{
    // The null pointer is there for its type alone, which picks the type information of TEffect.
    const TTypeInfo& type = BrsTypeInfo(static_cast<TEffect*>(nullptr));
    ASSERT_EQ(type.EnumNames.size(), EffectCount);
    EXPECT_EQ(sizeof(TEffect), 1u);
    for (int i = 0; i < EffectCount; ++i) {
        // Code that indexes the table by effect relies on this order: a row inserted or moved
        // without its enum value would describe the wrong effect.
        EXPECT_EQ(EffectKinds()[i].Effect, i);
        EXPECT_EQ(QLatin1String(EffectKinds()[i].Identifier), type.EnumNames[i]);
    }
    EXPECT_EQ(QLatin1String(EffectKinds()[efSephia].DisplayName), "Sepia Duotone");
    EXPECT_EQ(QLatin1String(EffectKinds()[efICSColors].DisplayName), "Color Profile Conversion (ICC/ICM)");
    EXPECT_EQ(QLatin1String(EffectKinds()[efFilmGrain].DisplayName), "Film Grain");
}

TEST_F(ModelTest, ImageEffectsAndFileOnlyKindsAreTheDocumentedSets)
{
    std::set<int> image;
    for (int i = 1; i <= 11; ++i) image.insert(i);
    for (int i = 19; i <= 26; ++i) image.insert(i);
    for (int i = 38; i <= 44; ++i) image.insert(i);
    image.insert({54, 56, 57});
    // The ranges give 11 + 8 + 7 kinds and the three single ones bring the sum to 29, so a
    // mistyped or overlapping range is noticed here.
    ASSERT_EQ(image.size(), 29u);
    for (int i = 0; i < EffectCount; ++i) {
        const auto e = static_cast<TEffect>(i);
        EXPECT_EQ(IsImageEffect(e), image.count(i) == 1) << i;
        // Kinds 45 to 50 are the ones that work without pixels; 44 and 51 are the nearest that
        // need them.
        EXPECT_EQ(NeedsPixels(e), i < 45 || i > 50) << i;
    }
    // Numbers past the named kinds must get an answer too: they are no image effects, yet count as
    // needing pixels.
    EXPECT_FALSE(IsImageEffect(static_cast<TEffect>(58)));
    EXPECT_TRUE(NeedsPixels(static_cast<TEffect>(200)));
}

TEST_F(ModelTest, EffectNamesAreTranslatedOnceAtStart)
{
    UseTestLanguage();
    // The language has to be chosen first, since the names are looked up during this call and then
    // kept. That is why the later switch to another language leaves "NONE" in place.
    InitEffectNames();
    EXPECT_EQ(EffectNames.size(), 58u);
    EXPECT_EQ(EffectNames[efNone], "NONE");
    EXPECT_EQ(EffectNames[efBrightness], "BRIGHTNESS");
    EXPECT_EQ(EffectNames[efRedate], "(RE)DATE FILE");
    EXPECT_EQ(EffectNames[efFilmGrain], "FILM GRAIN");
    EXPECT_EQ(EffectNames[efContrast], "Contrast");  // not in the catalogue
    for (const QString& name : EffectNames) EXPECT_FALSE(name.isEmpty());
    SwitchLanguage(QStringLiteral("__none"));
    EXPECT_EQ(EffectNames[efNone], "NONE");
    ClearEffectNames();
    // Clearing empties the texts but leaves the entries, so indexing by effect still works
    // afterwards.
    EXPECT_TRUE(EffectNames[efBrightness].isEmpty());
}

}  // namespace brs::test
