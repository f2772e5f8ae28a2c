// The kinds table over every kind: its row's editor and value kind, the catalogue it is offered in, and the
// phase a batch run gives its steps with what the run keeps of them. The dispatch of every kind is proven
// in EffectDispatchTest, the value editor's preview of every value kind in the editors' EffectDialogTest.
#include "EffectTestSupport.h"

#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_EffectProps.h"

#include <set>

namespace brs::test {
namespace {

class EffectKinds : public EffectTest {};

std::string Name(TEffect Kind) { return EffectIdentifier(Kind).toStdString(); }

TEST_F(EffectKinds, EveryKindButNoneHasAnEditorAndEveryValueKindItsValueRow)
{
    int valueKinds = 0;
    for (const TEffectKind& kind : brs::EffectKinds()) {
        SCOPED_TRACE(Name(kind.Effect));
        EXPECT_EQ(FindEffectKind(kind.Effect), &kind);
        EXPECT_EQ(kind.Ask == nullptr, kind.Effect == efNone);
        // The value editor reads its row: a kind asked through it without one could never be accepted.
        EXPECT_EQ(kind.Ask == AskValue, kind.Value.has_value());
        EXPECT_EQ(FindEffectValueKind(kind.Effect), kind.Value ? &*kind.Value : nullptr);
        if (!kind.Value) continue;
        ++valueKinds;
        const TEffectValueKind& value = *kind.Value;
        EXPECT_GT(value.Numerator, 0);
        EXPECT_GT(value.Denominator, 0);
        EXPECT_LE(value.MinValue, value.Default);
        EXPECT_LE(value.Default, value.MaxValue);
        EXPECT_TRUE(kind.NeedsPixels);
    }
    EXPECT_EQ(valueKinds, 23);
    EXPECT_EQ(FindEffectKind(TEffect(EffectCount)), nullptr);
    EXPECT_EQ(FindEffectValueKind(TEffect(EffectCount)), nullptr);
}

TEST_F(EffectKinds, TheCatalogueHoldsOneStepOfEveryOfferedKind)
{
    ASSERT_NE(AllEffects(), nullptr);
    std::multiset<int> listed;
    for (int i = 0; i < AllEffects()->Count(); ++i) listed.insert(AllEffects()->Items(i)->Effect());
    std::multiset<int> offered;
    for (const TEffectKind& kind : brs::EffectKinds())
        if (kind.Offered) offered.insert(kind.Effect);
    EXPECT_EQ(listed, offered);
    EXPECT_EQ(offered.size(), 54u);
    for (const TEffect hidden : {efNone, efCrop, efRedEye, efDynamicRange}) EXPECT_EQ(listed.count(hidden), 0u) << Name(hidden);
}

// The phases as the batch run has always treated the kinds: the metadata steps wait for the written file,
// the steps that shape the final save and the file commands leave something with the run.
TEST_F(EffectKinds, EveryKindHasItsBatchPhaseAndTheRunKnowsWhatToDoWithIt)
{
    const std::map<TEffect, TBatchPhase> notPixels = {
        {efRedate, bpPendingMetadata},  {efIPTC, bpPendingMetadata},   {efRemoveExif, bpPendingMetadata},
        {efUpdateExifThumb, bpPendingMetadata}, {efRename, bpFileCommand}, {efImportXMP, bpFileCommand},
        {efLoad, bpFileCommand},        {efICSColors, bpSave},         {efConvertFile, bpSave},
        {efSave, bpSave}};
    const std::set<TEffect> followed = {efICSColors, efRename, efConvertFile, efSave};
    for (const TEffectKind& kind : brs::EffectKinds()) {
        SCOPED_TRACE(Name(kind.Effect));
        const auto it = notPixels.find(kind.Effect);
        EXPECT_EQ(kind.Phase, it == notPixels.end() ? bpPixels : it->second);
        EXPECT_EQ(BatchPhase(kind.Effect), kind.Phase);
        // A pending kind the run could not note would fail every image of a run.
        EXPECT_EQ(HasPendingNote(kind.Effect), kind.Phase == bpPendingMetadata);
        EXPECT_EQ(HasBatchFollowUp(kind.Effect), followed.count(kind.Effect) == 1);
        if (kind.Phase == bpSave) EXPECT_TRUE(HasBatchFollowUp(kind.Effect));
        // Only the file-only kinds run without pixels, and none of them changes the picture.
        if (!kind.NeedsPixels) EXPECT_NE(kind.Phase, bpPixels);
    }
    EXPECT_EQ(BatchPhase(TEffect(EffectCount)), bpPixels);
}

TEST_F(EffectKinds, TheRunPlanIsWorkedOutFromTheList)
{
    const struct {
        const char* Name;
        std::vector<TEffect> List;
        bool NeedsPixels, StartsWithLoad, FirstStepResize;
        std::set<TEffect> Pending;
    } cases[] = {
        {"Empty", {}, false, false, false, {}},
        {"FileOnly", {efRename, efRedate, efIPTC, efRedate}, false, false, false, {efRedate, efIPTC}},
        {"ResizeFirst", {efResize, efSharpen, efRemoveExif}, true, false, true, {efRemoveExif}},
        {"ResizeLater", {efSharpen, efResize}, true, false, false, {}},
        {"LoadFirst", {efLoad, efResize, efUpdateExifThumb}, true, true, false, {efUpdateExifThumb}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOwnedPtr<TEffectObjects> list(NewObject<TEffectObjects>());
        for (const TEffect kind : c.List) list->Add()->SetEffect(kind);
        const TBatchRunPlan plan = PlanBatchRun(*list);
        EXPECT_EQ(plan.NeedsPixels, c.NeedsPixels);
        EXPECT_EQ(plan.StartsWithLoad, c.StartsWithLoad);
        EXPECT_EQ(plan.FirstStepResize, c.FirstStepResize);
        EXPECT_EQ(std::set<TEffect>(plan.PendingKinds.begin(), plan.PendingKinds.end()), c.Pending);
    }
}

}  // namespace
}  // namespace brs::test
