// What the batch design frame's tests share: scripted message and file dialogs, effect editors that answer
// from the test (the effect-editing path with a resize and a save), a frame made for each test, and the
// texts of the messages it showed.
#pragma once

#include "testing/PeerTool.h"
#include "CollectionViewerSupport.h"

#include "shell/ufBatchEffectSelector.h"
#include "shell/ufBatchProcessor.h"

#include "effects/uEffectProcessor_batch.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/gui/ModelEngine.h"
#include "model/uWallSched_EffectProps.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QProgressBar>
#include <QToolButton>
#include <QStandardPaths>
#include <QTreeWidget>

namespace brs::test {

// Effect editors that answer every dialog with OK, after the test's edit of the copy; the dialogs asked
// for are noted by name.
class TScriptedEditors : public IEffectEditors {
public:
    std::function<void(TResizeSettings&)> Resize;
    std::function<void(TSaveSettings&)> Save;
    std::function<void(TEffectValueEdit&)> Value;
    bool CancelAll = false;
    QStringList Asked;
    QList<TImageItem*> Records;  // the record each dialog previewed
    QStringList Previews;        // its file name and picture width at the time

    TEditorAnswer EditEffectValue(TEffectValueEdit& Edit, const TEditorPlace& Place) override
    {
        return Answer("value", Place, [&] { if (Value) Value(Edit); });
    }
    TEditorAnswer EditResize(TResizeSettings& Settings, const TEditorPlace& Place) override
    {
        return Answer("resize", Place, [&] { if (Resize) Resize(Settings); });
    }
    TEditorAnswer EditSaveSettings(TSaveSettings& Settings, bool, const TEditorPlace& Place) override
    {
        return Answer("save", Place, [&] { if (Save) Save(Settings); });
    }
    TEditorAnswer EditRename(TRenameSettings&, const TEditorPlace& Place) override
    {
        return Answer("rename", Place, [] {});
    }
    // The caption and watermark lists: the size of the picture they preview on (empty: their own sample).
    QList<QSize> Samples;
    TEditorAnswer EditCaptions(TImageCaptions&, TDibGraphic* Sample, const TEditorPlace& Place) override
    {
        Samples << (Sample ? QSize(Sample->Width(), Sample->Height()) : QSize());
        return Answer("captions", Place, [] {});
    }
    TEditorAnswer EditWatermarks(TImageWatermarks&, TDibGraphic* Sample, const TEditorPlace& Place) override
    {
        Samples << (Sample ? QSize(Sample->Width(), Sample->Height()) : QSize());
        return Answer("watermarks", Place, [] {});
    }

private:
    template <class Edit> TEditorAnswer Answer(const char* Name, const TEditorPlace& Place, Edit Change)
    {
        Asked << QLatin1String(Name);
        Records << Place.Record;
        Previews << (Place.Record ? QStringLiteral("%1 %2").arg(Place.Record->FileName).arg(Place.Record->Graphic()->Width())
                                  : QString());
        if (CancelAll) return eaCancel;
        Change();
        return eaOK;
    }
};

class BatchFrameTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        InitializeEffects();  // as the program starts: the batch's steps reach the effect processor
        FFilesScope = std::make_unique<TFileDialogsScope>(&Files);
        FEditorsScope = std::make_unique<TEffectEditorsScope>(&Editors);
    }
    void TearDown() override
    {
        Frame.reset();
        FEditorsScope.reset();
        FFilesScope.reset();
        FinalizeEffects();
        CollectionViewerTest::TearDown();
    }
    TfraBatchProcessor* MakeFrame()
    {
        Frame = std::make_unique<TfraBatchProcessor>();
        Frame->OwnerName = QStringLiteral("frmTest");
        Frame->resize(900, 640);
        Frame->Initialize();
        return Frame.get();
    }
    TBatchEffectProcessor* Batch() const { return Frame->Batch(); }
    TfraBatchEffectSelector* Selector() const { return Frame->fraBatchEffectSelector1; }
    // The available effect's row in the selector's right-hand list.
    static int AvailableRow(TEffect Effect)
    {
        for (int i = 0; i < AllEffects()->Count(); ++i)
            if (AllEffects()->Items(i)->Effect() == Effect) return i;
        return -1;
    }
    // Selects an available effect and runs Select.
    void SelectEffect(TEffect Effect)
    {
        Selector()->SelectRow(Selector()->lvUnSelected, AvailableRow(Effect));
        Selector()->actTo->trigger();
    }
    // The kinds of the batch's steps, in order.
    QList<TEffect> Steps() const
    {
        QList<TEffect> kinds;
        for (int i = 0; i < Batch()->Effects()->Count(); ++i) kinds << Batch()->Effects()->Items(i)->Effect();
        return kinds;
    }
    TImageItem* AddRecord(TImageCollection* Collection, const QString& FileName)
    {
        TImageItem* image = Collection->Items()->Add();
        image->FileName = FileName;
        image->SetGUID(NewGUID());
        return image;
    }

public:
    TScriptedFileDialogs Files;
    TScriptedEditors Editors;
    std::unique_ptr<TfraBatchProcessor> Frame;

private:
    std::unique_ptr<TFileDialogsScope> FFilesScope;
    std::unique_ptr<TEffectEditorsScope> FEditorsScope;
};

// A peer tool's standard output; the test fails when the tool is missing or fails.
inline QString RunTool(const QString& Tool, const QStringList& Arguments) { return PeerToolText(Tool, Arguments); }

}  // namespace brs::test
