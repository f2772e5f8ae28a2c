// The viewer frame's effect commands on a camera JPEG with editors of fixed answers: each command equals its
// effect applied through the effect object to a copy, as one undo step named by the effect; Cancel, undo and
// redo; resize and canvas size with their preparation; the caption and watermark sets.
#include "viewer/tests/ImageViewerEditTest.h"

#include "effects/uEffectProcessor.h"

#include <QFile>
#include <QMenu>

#include <algorithm>
#include <optional>

namespace brs::test {
namespace {

class ImageViewerEffectsTest : public ImageViewerEditFixture {
protected:
    // The effect applied to a copy of Original through the effect object, by a processor of its own.
    std::unique_ptr<TDibGraphic> Reference(TDibGraphic& Original, TEffectObject& Effect)
    {
        TOwnedPtr<TImageItem> copy(NewObject<TImageItem>(nullptr));
        copy->Assign(Frame->CurrentImage());
        copy->Graphic()->Assign(&Original);
        TEffectProcessor processor(nullptr, false);
        processor.NoiseSeed = Seed;
        Effect.Apply(copy.get(), &processor);
        auto result = std::make_unique<TDibGraphic>();
        result->Assign(copy->Graphic());
        return result;
    }
};

TEST_F(ImageViewerEffectsTest, EachCommandAppliesItsEffectAsOneNamedStep)
{
    ASSERT_EQ(ImageViewerEffectRows().size(), 36u);
    for (const TImageViewerEffectRow& row : ImageViewerEffectRows()) {
        SCOPED_TRACE(row.Name);
        Reload();
        TDibGraphic original;
        original.Assign(Picture());
        const QString captionsBefore = QFile::exists(Frame->CaptionsFile) ? QStringLiteral("x") : QString();
        Run(row.Name);
        for (const auto& r : Dialogs.Requests) ADD_FAILURE() << r.Message.toStdString();
        Dialogs.Requests.clear();
        EXPECT_EQ(Steps(), 1);
        // The processor names both quarter turns as its free rotation.
        const bool quarter = row.Kind == efRotateRight || row.Kind == efRotateLeft;
        EXPECT_EQ(Frame->EffectProcessor()->UndoHint(), EffectHint(quarter ? efRotateFree : row.Kind));
        EXPECT_TRUE(SamePixels(*Frame->isbFull->Graphic(), *Picture())) << "the view shows the result";

        // The same step on a copy: AllEffects' object, or for captions and watermarks the set now on disk.
        TOwnedPtr<TEffectObject> effect(NewObject<TEffectObject>(nullptr));
        if (row.Kind == efCaption || row.Kind == efWatermark) {
            effect->SetEffect(row.Kind);
            if (row.Kind == efCaption) {
                TOwnedPtr<TImageCaptionModel> model(new TImageCaptionModel(nullptr));
                model->Load(Frame->CaptionsFile, true);
                effect->EffectFrameDesign()->Captions()->Assign(model->Captions());
            } else {
                TOwnedPtr<TImageWatermarkModel> model(new TImageWatermarkModel(nullptr));
                model->Load(Frame->WatermarksFile, true);
                effect->EffectFrameDesign()->Watermarks()->Assign(model->Watermarks());
            }
        } else {
            effect->Assign(AllEffects()->FindEffect(row.Kind));
        }
        const std::unique_ptr<TDibGraphic> expected = Reference(original, *effect);
        EXPECT_TRUE(SamePixels(*Picture(), *expected));
        // Auto Enhance Contrast finds nothing to stretch in the test picture; the frame and the watermark
        // the fixed editors give draw nothing.
        if (row.Kind != efEnhContrast && row.Kind != efFrame && row.Kind != efWatermark)
            EXPECT_FALSE(SamePixels(*Picture(), original)) << "the test picture shows the effect";
    }
}

// The submenu path of the image menu an action sits in ("Effects/Colors"; "" for the menu itself), searched
// depth first; none when the menu holds it nowhere.
std::optional<QString> MenuPath(const QMenu* Menu, const QAction* Action, const QString& Path = QString())
{
    for (const QAction* entry : Menu->actions()) {
        if (entry == Action) return Path;
        if (const QMenu* sub = entry->menu()) {
            const QString title = sub->title().remove(QLatin1Char('&'));
            if (auto found = MenuPath(sub, Action, Path.isEmpty() ? title : Path + QLatin1Char('/') + title)) return found;
        }
    }
    return std::nullopt;
}

// Each kind's row names the viewer command that applies it and where the image menu shows it (or why there is
// none); the command exists, sits there, and its row in the viewer's tables is the kind's.
TEST_F(ImageViewerEffectsTest, EveryKindWithAViewerCommandIsInTheImageMenuWhereItsRowSays)
{
    int commands = 0;
    for (const TEffectKind& kind : EffectKinds()) {
        SCOPED_TRACE(kind.Identifier);
        ASSERT_NE(kind.ViewerMenu, nullptr) << "a place in the menu, or why the viewer has no command";
        if (!kind.ViewerCommand) {
            EXPECT_STRNE(kind.ViewerMenu, "");
            continue;
        }
        ++commands;
        QAction* action = Act(kind.ViewerCommand);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(MenuPath(Frame->pmImage, action), std::optional(QString::fromLatin1(kind.ViewerMenu)));
        // An effect row or a crop-to-ratio row of the viewer carries the command for its kind; the others are
        // tools and dialogs of the viewer's own.
        for (const TImageViewerEffectRow& row : ImageViewerEffectRows())
            if (QLatin1String(row.Name) == QLatin1String(kind.ViewerCommand)) EXPECT_EQ(row.Kind, kind.Effect);
        if (const TCropRatio* ratio = FindCropRatio(kind.Effect)) {
            const auto& crops = CropToRatioRows();
            const auto row = std::find_if(crops.begin(), crops.end(), [&](const TCropToRatioRow& r) {
                return QLatin1String(r.Name) == QLatin1String(kind.ViewerCommand);
            });
            ASSERT_NE(row, crops.end());
            EXPECT_EQ(std::pair(row->A, row->B), std::pair(ratio->WidthPart, ratio->HeightPart));
            EXPECT_EQ(QString::fromLatin1(row->Caption), QStringLiteral("&Crop to %1...").arg(QLatin1String(ratio->Ratio)));
        }
    }
    // Every effect row belongs to the kind that names it.
    for (const TImageViewerEffectRow& row : ImageViewerEffectRows()) {
        SCOPED_TRACE(row.Name);
        EXPECT_STREQ(FindEffectKind(row.Kind)->ViewerCommand, row.Name);
    }
    EXPECT_EQ(CropToRatioRows().size(), CropRatios.size());
    EXPECT_EQ(commands, 47);  // 36 effect rows, 6 crops to a ratio, and Crop, Resize, Red Eye, Dynamic Range, Save As
}

TEST_F(ImageViewerEffectsTest, CancelChangesNothingAndAddsNoStep)
{
    Editors.Cancel = true;
    int asked = 0;
    for (const TImageViewerEffectRow& row : ImageViewerEffectRows()) {
        SCOPED_TRACE(row.Name);
        Reload();
        TDibGraphic original;
        original.Assign(Picture());
        const qsizetype before = Editors.Asked.size();
        Run(row.Name);
        if (Editors.Asked.size() == before) continue;  // a command without parameters applies at once
        ++asked;
        EXPECT_EQ(Steps(), 0);
        EXPECT_TRUE(SamePixels(*Picture(), original));
    }
    EXPECT_GE(asked, 25);
}

TEST_F(ImageViewerEffectsTest, UndoAndRedoRestoreAndTheirHintsNameTheStep)
{
    TDibGraphic original, brighter;
    original.Assign(Picture());
    Run("actIncBrightness");
    brighter.Assign(Picture());
    Frame->UpdateActions();
    EXPECT_EQ(Act("actUndo")->toolTip(), QStringLiteral("undo: Brightness"));
    EXPECT_FALSE(Act("actRedo")->isEnabled());

    Run("actUndo");
    EXPECT_TRUE(SamePixels(*Picture(), original));
    EXPECT_TRUE(SamePixels(*Frame->isbFull->Graphic(), original));
    Frame->UpdateActions();
    EXPECT_FALSE(Act("actUndo")->isEnabled());
    EXPECT_EQ(Act("actRedo")->toolTip(), QStringLiteral("redo: Brightness"));

    Run("actRedo");
    EXPECT_TRUE(SamePixels(*Picture(), brighter));
    EXPECT_TRUE(SamePixels(*Frame->isbFull->Graphic(), brighter));
}

TEST_F(ImageViewerEffectsTest, ResizeAndCanvasSizeStartFromThePicture)
{
    Run("actResize");
    EXPECT_EQ(Editors.ResizeAsked.width(), 240);
    EXPECT_TRUE(Editors.ResizeProportional);
    EXPECT_EQ(QSize(Picture()->Width(), Picture()->Height()), QSize(120, 80));

    // The canvas starts from the picture's size and the stored colour and position, and stores the new ones.
    WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizeColor"), int(clLime));
    WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizePosition"), int(wdS));
    Run("actCanvasSize");
    EXPECT_EQ(Editors.CanvasAsked.Width, 120);
    EXPECT_EQ(Editors.CanvasAsked.Height, 80);
    EXPECT_EQ(Editors.CanvasAsked.Color, clLime);
    EXPECT_EQ(Editors.CanvasAsked.WindDirection, wdS);
    EXPECT_EQ(QSize(Picture()->Width(), Picture()->Height()), QSize(140, 90));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizeColor"), 0).ToInt(), int(clRed));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizePosition"), 0).ToInt(), int(wdNE));

    // Cancelled: nothing stored. A stored position that is no direction starts at the centre.
    Editors.Cancel = true;
    WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizePosition"), 77);
    Run("actCanvasSize");
    EXPECT_EQ(Editors.CanvasAsked.WindDirection, wdCenter);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizePosition"), 0).ToInt(), 77);
    DeleteFromRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizeColor"));
    DeleteFromRegistry(QStringLiteral("ImageViewer"), QStringLiteral("CanvasSizePosition"));
}

TEST_F(ImageViewerEffectsTest, CaptionTitlesRewriteTheirSetAlsoWhenCancelled)
{
    Run("actCaptions");
    TOwnedPtr<TImageCaptionModel> model(new TImageCaptionModel(nullptr));
    model->Load(Frame->CaptionsFile, true);
    ASSERT_EQ(model->Captions()->Count(), 1);
    EXPECT_EQ(model->Captions()->Items(0)->CaptionText()->Text().trimmed(), QStringLiteral("Added 1"));

    // Cancelled: the set is still written, compressed again over a copy saved uncompressed, and reads back
    // equal.
    model->Save(Frame->CaptionsFile, false);
    QFile plain(Frame->CaptionsFile);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray uncompressed = plain.readAll();
    plain.close();
    Editors.Cancel = true;
    const int steps = Steps();
    Run("actCaptions");
    EXPECT_EQ(Steps(), steps);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_NE(plain.readAll(), uncompressed) << "rewritten";
    model.reset(new TImageCaptionModel(nullptr));
    model->Load(Frame->CaptionsFile, true);
    ASSERT_EQ(model->Captions()->Count(), 1);
    EXPECT_EQ(model->Captions()->Items(0)->CaptionText()->Text().trimmed(), QStringLiteral("Added 1"));

    Editors.Cancel = false;
    Run("actWatermarks");
    Run("actWatermarks");
    TOwnedPtr<TImageWatermarkModel> marks(new TImageWatermarkModel(nullptr));
    marks->Load(Frame->WatermarksFile, true);
    ASSERT_EQ(marks->Watermarks()->Count(), 2);
    EXPECT_EQ(marks->Watermarks()->Items(1)->Opacity(), 102);
}

TEST_F(ImageViewerEffectsTest, ADamagedSetIsReportedAndKept)
{
    const QByteArray damaged("this is no model file at all");
    for (const QString& file : {Frame->CaptionsFile, Frame->WatermarksFile}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    Run("actCaptions");
    Run("actWatermarks");
    EXPECT_TRUE(Editors.Asked.isEmpty()) << "nothing is asked";
    EXPECT_EQ(Steps(), 0);
    ASSERT_EQ(Dialogs.Requests.size(), 2u);
    EXPECT_TRUE(Dialogs.Requests[0].Message.contains(QStringLiteral("effcaptions.qvocap")));
    EXPECT_TRUE(Dialogs.Requests[1].Message.contains(QStringLiteral("effwatermarks.qvowat")));
    for (const QString& file : {Frame->CaptionsFile, Frame->WatermarksFile}) {
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), damaged);
    }
}

}  // namespace
}  // namespace brs::test
