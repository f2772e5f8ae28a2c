// What the viewer frame's editing tests share: a frame in a window over a camera JPEG, editors that give fixed
// answers, and picture comparisons.
#pragma once

#include "viewer/frame/ufImageViewer.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "model/uCaptions.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Users.h"
#include "model/uWallSched_Watermarks.h"
#include "testing/PeerTool.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace brs::test {

// Sizes and formats are compared first, so that both rows have the same length before the bytes
// are read. Only pixel rows count here: a difference in palette alone is not seen.
inline bool SamePixels(const TDibGraphic& A, const TDibGraphic& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.ImageFormat() != B.ImageFormat()) return false;
    // The used bytes of a row, rounded up: 240 pixels of 24 bits give 720 bytes, 10 pixels of 1
    // bit give (10 + 7) / 8 = 2. Padding after them is left out of the comparison.
    const size_t row = (size_t(A.Width()) * size_t(GetBitDepth(A.ImageFormat())) + 7) / 8;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), row) != 0) return false;
    return true;
}

// A frame library dialog that picks a design of its own.
class TFixedFrameDialog : public IFrameDesignDialog {
public:
    TFixedFrameDialog() : FDesign(NewObject<TFrameDesign>(nullptr)) {}
    void SetFrameModel(TFrameDesignModel*) override {}
    void SetTexturesFolder(const QString&) override {}
    void SetMasksFolder(const QString&) override {}
    void SetShowExample(bool) override {}
    void RefreshDesigns() override {}
    bool SelectDesign(const QString&) override { return true; }
    QString DefaultCategory() const override { return QStringLiteral("Test"); }
    void SetExampleImage(TDibGraphic*) override {}
    // Cancel is read when the dialog is run, so it can still be set after the dialog is made.
    TEditorAnswer Execute(QScreen*) override { return Cancel ? eaCancel : eaOK; }
    // The dialog keeps ownership: the pointer is good only while the dialog lives.
    TFrameDesign* GetSelectedDesign() const override { return FDesign.get(); }
    bool GetShowExample() const override { return false; }
    bool Cancel = false;

private:
    TOwnedPtr<TFrameDesign> FDesign;
};

// Editors with fixed answers: a third of each value's range, a canvas 20 x 10 larger in red at the north-east,
// half the size, a caption or watermark added; Cancel answers every one with Cancel.
class TFixedEditors : public IEffectEditors {
public:
    TEditorAnswer EditEffectValue(TEffectValueEdit& Edit, const TEditorPlace&) override
    {
        // Noted before Cancel is looked at, here and in the other editors, so Asked also lists the
        // questions that were cancelled.
        Asked << QStringLiteral("value");
        if (Cancel) return eaCancel;
        // A range of 0 to 255 gives 85.
        Edit.Value = Edit.MinValue + (Edit.MaxValue - Edit.MinValue) / 3;
        return eaOK;
    }
    TEditorAnswer EditFreeRotate(double& Angle, bool Start, const TEditorPlace&) override
    {
        Asked << QStringLiteral("rotate");
        RotateAsked << Angle;
        if (Cancel) return eaCancel;
        // With Start set the angle passed in is accepted as it is; otherwise the answer is 10,
        // whatever was proposed.
        if (!Start) Angle = 10;
        return eaOK;
    }
    TEditorAnswer EditCanvasSize(TCanvasSizeEdit& Edit, const TEditorPlace&) override
    {
        Asked << QStringLiteral("canvas");
        // Copied before the answer changes Edit, so a test sees what the caller proposed: 240 x
        // 160 is kept here while 260 x 170 goes back.
        CanvasAsked = Edit;
        if (Cancel) return eaCancel;
        Edit.Width += 20;
        Edit.Height += 10;
        Edit.Color = clRed;
        Edit.WindDirection = wdNE;
        return eaOK;
    }
    TEditorAnswer EditResize(TResizeSettings& Settings, const TEditorPlace&) override
    {
        Asked << QStringLiteral("resize");
        // The size before halving. For 240 x 160 this holds 240 x 160 and the caller gets 120 x
        // 80; an odd side is rounded down.
        ResizeAsked = {Settings.Width, Settings.Height};
        ResizeProportional = Settings.Proportional;
        if (Cancel) return eaCancel;
        Settings.Width /= 2;
        Settings.Height /= 2;
        return eaOK;
    }
    TEditorAnswer EditCaptions(TImageCaptions& Captions, TDibGraphic*, const TEditorPlace&) override
    {
        Asked << QStringLiteral("captions");
        // Added before Cancel is looked at: a cancelled edit still hands back a changed
        // collection, and a caller that must keep the old captions has to drop this one itself.
        TImageCaption* caption = Captions.Add();
        caption->CaptionText()->SetText(QStringLiteral("Added %1").arg(Captions.Count()));
        return Cancel ? eaCancel : eaOK;
    }
    TEditorAnswer EditWatermarks(TImageWatermarks& Watermarks, TDibGraphic*, const TEditorPlace&) override
    {
        Asked << QStringLiteral("watermarks");
        // The object of the call is evaluated before its argument, so Count() already includes the
        // new watermark: the first one in an empty collection gets 101, the second 102.
        Watermarks.Add()->SetOpacity(100 + Watermarks.Count());
        return Cancel ? eaCancel : eaOK;
    }
    std::unique_ptr<IFrameDesignDialog> CreateFrameDesignDialog() override
    {
        Asked << QStringLiteral("frame");
        auto dialog = std::make_unique<TFixedFrameDialog>();
        // The value is copied when the dialog is made; changing the editors' Cancel later does not
        // reach a dialog already handed out.
        dialog->Cancel = Cancel;
        return dialog;
    }
    TEditorAnswer EditICSSettings(TICSSettings& Settings, const TEditorPlace&) override
    {
        Asked << QStringLiteral("ics");
        ICSAsked = Settings.TargetICSFile;
        return Cancel ? eaCancel : eaOK;
    }

    bool Cancel = false;
    QStringList Asked;
    QList<double> RotateAsked;
    TCanvasSizeEdit CanvasAsked;
    QSize ResizeAsked;
    bool ResizeProportional = false;
    QString ICSAsked;
};

// A 240 x 160 camera JPEG with a gradient and blocks of colour, so that every effect changes something.
inline QString MakeEditJpeg(const QString& Path, QSize Size = QSize(240, 160))
{
    QImage picture(Size, QImage::Format_RGB32);
    for (int y = 0; y < Size.height(); ++y)
        for (int x = 0; x < Size.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / Size.width(), y * 255 / Size.height(), (x + y) % 256));
    // The painter is ended before the picture is saved, so that both blocks are in the image by
    // then.
    QPainter painter(&picture);
    painter.fillRect(QRect(20, 20, 40, 30), QColor(220, 40, 40));
    painter.fillRect(QRect(100, 60, 50, 40), QColor(30, 30, 30));
    painter.end();
    EXPECT_TRUE(picture.save(Path, "JPG", 95)) << Path.toStdString();
    // Runs after the save because it edits the finished file in place; without -overwrite_original
    // it would leave a backup copy beside the picture.
    test::RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 20D",
                                                   "-XResolution=180", "-YResolution=180", Path});
    return Path;
}

// Members are destroyed in reverse order, so each scope must stay declared after the object it
// points to. Image belongs to Collection and Frame to Window; both are plain pointers that nobody
// here deletes.
class ImageViewerEditFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The effect list and the apply hook outlast a single test, so they are set up only when
        // they are not there yet.
        if (!AllEffects()) BuildAllEffects();
        if (!EffectApplyHook()) InitializeEffects();
        CreateCurrentUser();
        CurrentUser()->Authorization()->Image()->AllowAll();
        SetEffectEditFiles(TEffectEditFiles{Dir.filePath(QStringLiteral("frames.fmd")), QString(),
                                            Dir.filePath(QStringLiteral("Textures")), Dir.filePath(QStringLiteral("Masks")),
                                            QString()});
        Collection.reset(NewObject<TImageCollection>(nullptr));
        Image = Collection->Items()->Add();
        Image->FileName = MakeEditJpeg(Dir.filePath(QStringLiteral("IMG_0001.jpg")), PictureSize());
        Image->SetGUID(TOMService::NewGUID());
        Window = std::make_unique<QWidget>();
        Window->resize(800, 600);
        auto* layout = new QVBoxLayout(Window.get());
        // The parent widget owns the frame, so resetting Window deletes it.
        Frame = new TfraImageViewer(Window.get());
        layout->addWidget(Frame, 1);
        Frame->GetOptions()->UseReadAhead = false;
        // A fixed seed makes the noise repeatable, without which two runs of the same effect could
        // not be compared pixel by pixel.
        Frame->EffectProcessor()->NoiseSeed = Seed;
        Frame->CaptionsFile = Dir.filePath(QStringLiteral("effcaptions.qvocap"));
        Frame->WatermarksFile = Dir.filePath(QStringLiteral("effwatermarks.qvowat"));
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Reload();
    }
    void TearDown() override
    {
        // The order matters: the window goes before the collection, because the frame still points
        // to the image the collection owns. The file paths are withdrawn last, before the
        // temporary folder itself is removed.
        Frame->EffectProcessor()->Reset();
        Window.reset();
        Collection.reset();
        SetEffectEditFiles(std::nullopt);
    }
    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual QSize PictureSize() const { return QSize(240, 160); }
    // The image shown afresh from its file, without undo steps.
    void Reload()
    {
        // The steps are dropped before the image is shown again, so no edit of the previous round
        // is pending at that moment.
        Frame->EffectProcessor()->Reset();
        Frame->ShowImage(Image, false, false, false, false);
        QApplication::processEvents();
    }
    QAction* Act(const char* Name) const { return Frame->Action(QString::fromLatin1(Name)); }
    // Runs a command as the user does: the rules first, then the action when enabled.
    void Run(const char* Name)
    {
        // A failed assertion below leaves only this method; the calling test goes on unless it
        // checks for the failure itself.
        Frame->UpdateActions();
        QAction* action = Act(Name);
        ASSERT_NE(action, nullptr) << Name;
        ASSERT_TRUE(action->isEnabled()) << Name;
        action->trigger();
    }
    // UndoIndex counts from zero: 1 means two steps, -1 means none.
    int Steps() const { return Frame->EffectProcessor()->UndoIndex + 1; }
    // The picture belongs to the current image, so this needs an image to be shown.
    TDibGraphic* Picture() const { return Frame->CurrentImage()->Graphic(); }

    static constexpr uint64_t Seed = 4711;
    QTemporaryDir Dir;
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope DialogsScope{&Dialogs};
    TFixedEditors Editors;
    TEffectEditorsScope EditorsScope{&Editors};
    TOwnedPtr<TImageCollection> Collection;
    TImageItem* Image = nullptr;
    std::unique_ptr<QWidget> Window;
    TfraImageViewer* Frame = nullptr;
};

}  // namespace brs::test
