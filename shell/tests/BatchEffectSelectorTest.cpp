// The batch effect selector inside the batch design frame: selecting copies of an available effect, editing,
// moving (and the batch marked changed), deleting after the question, the commands' enabling, and the preview
// record the editors get.
#include "BatchTestSupport.h"

namespace brs::test {

namespace {

class BatchEffectSelector : public BatchFrameTest {
protected:
    // A frame whose batch holds the given steps, none selected, the batch unchanged.
    void WithSteps(std::initializer_list<TEffect> Kinds)
    {
        MakeFrame();
        for (TEffect kind : Kinds) Batch()->Effects()->Add()->SetEffect(kind);
        Batch()->SetModified(false);
        Selector()->Fill();
    }
    int SelectedRow() const
    {
        QTreeWidgetItem* row = Selector()->lvSelected->currentItem();
        return row && row->isSelected() ? Selector()->lvSelected->indexOfTopLevelItem(row) : -1;
    }
    QStringList Rows(QTreeWidget* List) const
    {
        QStringList rows;
        for (int i = 0; i < List->topLevelItemCount(); ++i) rows << List->topLevelItem(i)->text(0);
        return rows;
    }
};

}  // namespace

TEST_F(BatchEffectSelector, BothListsShowTheDisplayNamesInOrder)
{
    WithSteps({efSharpen, efNegative});
    EXPECT_EQ(Rows(Selector()->lvSelected), (QStringList{EffectNames[efSharpen], EffectNames[efNegative]}));
    ASSERT_EQ(Selector()->lvUnSelected->topLevelItemCount(), AllEffects()->Count());
    for (int i = 0; i < AllEffects()->Count(); ++i)
        EXPECT_EQ(Selector()->lvUnSelected->topLevelItem(i)->text(0), AllEffects()->Items(i)->EffectName());
    // Without a batch Fill does nothing.
    TfraBatchEffectSelector bare;
    bare.Fill();
    EXPECT_EQ(bare.lvUnSelected->topLevelItemCount(), 0);
}

TEST_F(BatchEffectSelector, SelectingTwiceAddsIndependentCopiesAndTheEditorOffersTheLastValues)
{
    // The remembered value and its switch as a fresh user has them: editing a step (below) turns the
    // switch off in the settings, which outlive the test.
    for (const char* name : {"Brightness", "StorBrightness"}) DeleteFromRegistry(QStringLiteral("Effects"), QLatin1String(name));
    MakeFrame();
    QList<int> offered;
    Editors.Value = [&](TEffectValueEdit& Edit) {
        offered << Edit.Value;
        Edit.Value = 30 + offered.size();
    };
    SelectEffect(efBrightness);
    SelectEffect(efBrightness);
    ASSERT_EQ(Steps(), (QList<TEffect>{efBrightness, efBrightness}));
    TEffectObject* first = Batch()->Effects()->Items(0);
    TEffectObject* second = Batch()->Effects()->Items(1);
    EXPECT_NE(first->GUID(), second->GUID());
    EXPECT_NE(first->GUID(), AllEffects()->FindEffect(efBrightness)->GUID());
    // The second dialog opened with the value confirmed in the first.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1], 31);
    EXPECT_TRUE(Batch()->Modified());
    // Editing one copy leaves the other as it was.
    Batch()->SetModified(false);
    const double before = second->EffectValue;
    Selector()->SelectRow(Selector()->lvSelected, 0);
    Selector()->actEditEffect->trigger();
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[2], 31);  // the copy's own value
    EXPECT_TRUE(Batch()->Modified());
    EXPECT_EQ(second->EffectValue, before);
    EXPECT_NE(first->EffectValue, second->EffectValue);

    // A cancelled editor adds nothing and leaves the batch unchanged.
    Batch()->SetModified(false);
    Editors.CancelAll = true;
    SelectEffect(efSharpen);
    Selector()->SelectRow(Selector()->lvSelected, 1);
    Selector()->actEditEffect->trigger();
    EXPECT_EQ(Steps(), (QList<TEffect>{efBrightness, efBrightness}));
    EXPECT_FALSE(Batch()->Modified());
}

TEST_F(BatchEffectSelector, MovesKeepTheRowSelectedAndMarkTheBatchChanged)
{
    const struct {
        const char* Case;
        int Row;
        bool Up;
        QList<TEffect> Order;
        int SelectedAfter;
        bool Modified;
    } cases[] = {
        {"first up", 0, true, {efSharpen, efNegative, efEmboss}, 0, false},
        {"last down", 2, false, {efSharpen, efNegative, efEmboss}, 2, false},
        {"middle up", 1, true, {efNegative, efSharpen, efEmboss}, 0, true},
        {"middle down", 1, false, {efSharpen, efEmboss, efNegative}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        WithSteps({efSharpen, efNegative, efEmboss});
        Selector()->SelectRow(Selector()->lvSelected, c.Row);
        (c.Up ? Selector()->actMoveUp : Selector()->actMoveDown)->trigger();
        EXPECT_EQ(Steps(), c.Order);
        EXPECT_EQ(SelectedRow(), c.SelectedAfter);
        EXPECT_EQ(Rows(Selector()->lvSelected).size(), 3);
        EXPECT_EQ(Batch()->Modified(), c.Modified);
    }
}

TEST_F(BatchEffectSelector, DeleteAsksAndNoKeepsTheEffectAndTheFlag)
{
    WithSteps({efSharpen, efNegative});
    Selector()->SelectRow(Selector()->lvSelected, 1);
    Dialogs->Press(mbNo);
    Selector()->actFrom->trigger();  // Deselect runs Delete
    EXPECT_EQ(Messages(), QStringList{"Are you sure to remove effect " + EffectNames[efNegative] + " from the batch?"});
    EXPECT_EQ(Steps(), (QList<TEffect>{efSharpen, efNegative}));
    EXPECT_FALSE(Batch()->Modified());
    Dialogs->Press(mbYes);
    Selector()->actDeleteEffect->trigger();
    EXPECT_EQ(Steps(), QList<TEffect>{efSharpen});
    EXPECT_TRUE(Batch()->Modified());
    EXPECT_EQ(Rows(Selector()->lvSelected), QStringList{EffectNames[efSharpen]});
}

TEST_F(BatchEffectSelector, CommandsNeedASelectedStep)
{
    WithSteps({efSharpen});
    Selector()->lvSelected->clearSelection();
    Selector()->UpdateActions();
    for (QAction* a : {Selector()->actEditEffect, Selector()->actDeleteEffect, Selector()->actMoveUp, Selector()->actMoveDown})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(Selector()->actTo->isEnabled());
    EXPECT_TRUE(Selector()->actFrom->isEnabled());
    // Without a selection the commands do nothing.
    Selector()->actDeleteEffect->trigger();
    Selector()->actTo->trigger();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_TRUE(Editors.Asked.isEmpty());
    Selector()->SelectRow(Selector()->lvSelected, 0);
    for (QAction* a : {Selector()->actEditEffect, Selector()->actDeleteEffect, Selector()->actMoveUp, Selector()->actMoveDown})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(BatchEffectSelector, EditorsPreviewTheSampleUntilAnImageIsSelected)
{
    MakeFrame();
    TImageItem* image = AddPicture(Batch()->Collection(), QStringLiteral("shot.jpg"), 40, 30);
    Frame->Initialize();  // the viewer may focus its first image on the way
    SelectEffect(efResize);
    ASSERT_EQ(Editors.Records.size(), 1);
    EXPECT_EQ(Editors.Records[0], Selector()->PreviewItem());
    const QStringList sample = Editors.Previews[0].split(QLatin1Char(' '));
    EXPECT_EQ(sample[0], "/sample.jpg") << Editors.Previews[0].toStdString();
    EXPECT_GT(sample[1].toInt(), 0);  // the built-in sample picture
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/sample.jpg")));

    // The viewer's focused image becomes the preview record, its picture read from its file when needed.
    Frame->fraCollectionViewer1->SelectImage(image);
    Frame->ImageSelected(image);
    EXPECT_EQ(Selector()->PreviewItem()->FileName, image->FileName);
    EXPECT_TRUE(Selector()->PreviewItem()->Graphic()->IsEmpty());
    SelectEffect(efResize);
    ASSERT_EQ(Editors.Previews.size(), 2);
    EXPECT_TRUE(Editors.Previews[1].startsWith(image->FileName)) << Editors.Previews[1].toStdString();

    // The caption and watermark lists preview on that photo, read from its file, not on the sample.
    for (const TEffect effect : {efCaption, efWatermark}) {
        SCOPED_TRACE(int(effect));
        Editors.Samples.clear();
        SelectEffect(effect);
        ASSERT_EQ(Editors.Samples.size(), 1);
        EXPECT_EQ(Editors.Samples[0], QSize(40, 30));
    }
}

}  // namespace brs::test
