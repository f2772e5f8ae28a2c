// The frame effect with the renderer installed by the unit's start: a design through EffectFrame equals the
// design rendered directly, captions and watermarks go through a copy of the record ("%FileName" expanded),
// a layer's effect runs through the processor, and a layer effect that saves writes no file.
#include "EffectTestSupport.h"

#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Frames.h"

#include <QDir>

namespace brs::test {

namespace {

using FrameEffect = EffectTest;

TFramer* AddPixelLayer(TFrameDesign& Design, double Size, TColor Colour)
{
    TFramer* layer = Design.AddFramer();
    layer->FrameUnit = fuPixels;
    layer->FrameSize = Size;
    layer->FrameColor = Colour;
    return layer;
}

}  // namespace

TEST_F(FrameEffect, DesignThroughTheProcessor)
{
    ASSERT_TRUE(EffectHooks().Frame);
    auto picture = FormatPicture(ifTrueColor, 240, 120);
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    design->FramingStyle = frAdditive;
    AddPixelLayer(*design, 6, TColor(0x204060));
    TFramer* effectLayer = AddPixelLayer(*design, 4, TColor(0));
    effectLayer->FrameFillStyle = ffsEffect;  // the default grey scale, through the processor

    TDibGraphic direct;
    design->Frame(picture.get(), &direct, nullptr, nullptr);
    ASSERT_EQ(QSize(direct.Width(), direct.Height()), QSize(260, 140));
    // The effect layer's frame area is grey.
    const TRgb grey = direct.GetRGB(1, 70);
    EXPECT_EQ(grey.Red, grey.Green);
    EXPECT_EQ(grey.Green, grey.Blue);

    auto item = RecordWith(*picture, QDir(Scratch.path()).filePath("holiday.jpg"));
    TEffectProcessor p(nullptr, true);
    p.EffectFrame(item.get(), design.get());
    EXPECT_TRUE(SamePicture(*item->Graphic(), direct));
    EXPECT_EQ(p.UndoHint(), "Frame");
    EXPECT_EQ(item->Graphic()->XDotsPerInch(), picture->XDotsPerInch());

    // Captions after the layers: with a record "%FileName" is the image's name, without one it stays as
    // written.
    TImageCaption* caption = design->Captions()->Add();
    caption->CaptionText()->SetText("%FileName");
    caption->CaptionsPosition = olUpperLeft;
    TDibGraphic expected;
    expected.Assign(&direct);
    TOwnedPtr<TImageCaption> byHand(NewObject<TImageCaption>(nullptr));
    byHand->Assign(caption);
    byHand->CaptionText()->SetText("holiday");
    byHand->AddCaption(&expected);
    TDibGraphic withRecord;
    design->Frame(picture.get(), &withRecord, item.get(), nullptr);
    EXPECT_TRUE(SamePicture(withRecord, expected));
    TDibGraphic literal;
    design->Frame(picture.get(), &literal, nullptr, nullptr);
    EXPECT_FALSE(SamePicture(literal, expected));
    EXPECT_FALSE(SamePicture(literal, direct));
    EXPECT_EQ(caption->CaptionText()->Text(), "%FileName\r\n");  // the design itself is not changed
}

// A layer whose effect would save the image writes no file and the frame still renders.
TEST_F(FrameEffect, LayerEffectThatSavesWritesNoFile)
{
    auto picture = FormatPicture(ifTrueColor, 60, 40);
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    design->FramingStyle = frAdditive;
    TFramer* layer = AddPixelLayer(*design, 5, TColor(0x808080));
    layer->FrameFillStyle = ffsEffect;
    layer->Effect()->SetEffect(efSave);
    layer->Effect()->SaveSettings()->SetFileName(QDir(Scratch.path()).filePath("written.png"));
    auto item = RecordWith(*picture, QDir(Scratch.path()).filePath("source.png"));
    TEffectProcessor(nullptr, false).EffectFrame(item.get(), design.get());
    EXPECT_EQ(item->Graphic()->Width(), 70);
    EXPECT_TRUE(QDir(Scratch.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace brs::test
