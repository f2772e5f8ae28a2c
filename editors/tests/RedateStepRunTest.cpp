// Redate steps entered in the real dialog, kept in a saved batch file and run over a JPEG, the written Exif
// date read back by exiftool: a date before 1900 is the day and time typed, and a step edited and cancelled
// keeps its hand-entered date. And an Auto Color Correction step whose colour was never chosen measures each
// picture it runs on.
#include "testing/PeerTool.h"
#include "editors/EffectEditors.h"
#include "editors/dialogRedate.h"
#include "ClickButton.h"
#include "ModalAnswer.h"

#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_Files.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>

namespace brs::editors {
namespace {

QString Exiftool(const QStringList& Arguments) { return test::PeerToolText(QStringLiteral("exiftool"), Arguments); }

void TypeSection(QDateTimeEdit* Picker, QDateTimeEdit::Section Section, const char* Keys)
{
    Picker->setFocus();
    Picker->setSelectedSection(Section);
    QTest::keyClicks(Picker, QLatin1String(Keys));
}

// Enters the Exif date 1850-12-30 12:00:00 by hand, leaves the file date alone and presses OK.
void EnterEighteenFifty(QWidget* Modal)
{
    auto* dialog = qobject_cast<TdlgRedate*>(Modal);
    ASSERT_NE(dialog, nullptr) << Modal->metaObject()->className();
    if (!dialog->cbChangeExif->isChecked()) ClickButton(dialog->cbChangeExif);
    ClickButton(dialog->rbExifSingle);
    TypeSection(dialog->dtExifDate, QDateTimeEdit::YearSection, "1850");
    TypeSection(dialog->dtExifDate, QDateTimeEdit::MonthSection, "12");
    TypeSection(dialog->dtExifDate, QDateTimeEdit::DaySection, "30");
    TypeSection(dialog->dtExifTime, QDateTimeEdit::HourSection, "12");
    TypeSection(dialog->dtExifTime, QDateTimeEdit::MinuteSection, "00");
    TypeSection(dialog->dtExifTime, QDateTimeEdit::SecondSection, "00");
    dialog->pcPages->setCurrentWidget(dialog->tsFile);
    if (dialog->cbChangeFile->isChecked()) ClickButton(dialog->cbChangeFile);
    Close(dialog, true);
}

class RedateStepRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sample.reset(NewObject<TImageItem>(nullptr));
        Sample->FileName = Jpeg(QStringLiteral("sample.jpg"), QStringLiteral("2021:07:04 06:15:00"));
        Picture = Jpeg(QStringLiteral("m.jpg"), QStringLiteral("2020:01:02 03:04:06"));
    }
    void TearDown() override { Sample.reset(); }
    // A batch of one new redate step, entered in the dialog with the sample as its record.
    TOwnedPtr<TBatchEffectProcessor> EnteredBatch()
    {
        TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
        TEffectObject* step = batch->Effects()->Add();
        step->SetEffect(efRedate);
        WhenModal(EnterEighteenFifty);
        EXPECT_TRUE(step->AskEffectProps(Sample.get(), true));
        return batch;
    }
    QString Jpeg(const QString& Name, const QString& Taken)
    {
        const QString file = Scratch.filePath(Name);
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(qRgb(90, 140, 200));
        EXPECT_TRUE(picture.save(file, "JPEG"));
        Exiftool({"-q", "-overwrite_original", "-DateTimeOriginal=" + Taken, file});
        return file;
    }
    // Saves the batch design into a file and reads it into a new batch, as the next session does.
    TOwnedPtr<TBatchEffectProcessor> SavedAndLoaded(TBatchEffectProcessor& Batch)
    {
        const QString file = Scratch.filePath(QStringLiteral("design.bbf"));
        Batch.Save(file, false);
        TOwnedPtr<TBatchEffectProcessor> loaded(NewObject<TBatchEffectProcessor>());
        loaded->Load(file, false);
        return loaded;
    }
    // Runs the batch over a copy of the picture into the output folder; the Exif date of the result.
    QString RunOver(TBatchEffectProcessor& Batch, const QString& File)
    {
        const QString out = Scratch.filePath(QStringLiteral("out"));
        QDir(out).removeRecursively();
        Batch.OutputFolder = out;
        Batch.Collection()->Items()->Clear();
        Batch.Collection()->Items()->Add()->FileName = File;
        Batch.Apply(nullptr, true);
        EXPECT_EQ(Batch.ErrorLog()->Count(), 0) << Batch.ErrorLog()->Text().toStdString();
        return Exiftool({"-s3", "-DateTimeOriginal", out + QLatin1Char('/') + QFileInfo(File).fileName()});
    }

    QTemporaryDir Scratch;
    TDataModelSetup DataModel;
    TEffectsSetup Effects;
    TDialogEffectEditors Dialogs;
    TEffectEditorsScope Editors{&Dialogs};
    TOwnedPtr<TImageItem> Sample;
    QString Picture;
};

TEST_F(RedateStepRun, ADateBefore1900IsWrittenAsEntered)
{
    auto batch = EnteredBatch();
    auto loaded = SavedAndLoaded(*batch);
    EXPECT_EQ(RunOver(*loaded, Picture), QStringLiteral("1850:12:30 12:00:00"));
}

TEST_F(RedateStepRun, AnEditedStepCancelledKeepsItsEnteredDate)
{
    auto batch = EnteredBatch();

    // The next session opens the step for editing with the sample as its record, sees the date entered and
    // cancels.
    auto loaded = SavedAndLoaded(*batch);
    TEffectObject* stored = loaded->Effects()->Items(0);
    const QString before = stored->RedateSettings()->AsString();
    QDate shownDay;
    QTime shownTime;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TdlgRedate*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        shownDay = dialog->dtExifDate->date();
        shownTime = dialog->dtExifTime->time();
        TypeSection(dialog->dtExifDate, QDateTimeEdit::YearSection, "1999");
        Close(dialog, false);
    });
    EXPECT_FALSE(stored->AskEffectProps(Sample.get(), false));
    EXPECT_EQ(shownDay, QDate(1850, 12, 30));
    EXPECT_EQ(shownTime, QTime(12, 0));
    EXPECT_EQ(stored->RedateSettings()->AsString(), before);
    auto again = SavedAndLoaded(*loaded);
    EXPECT_EQ(RunOver(*again, Picture), QStringLiteral("1850:12:30 12:00:00"));
}

// Two flat pictures of different colours: a new step's colour (never chosen) corrects each by its own average,
// exactly as that average chosen by hand does, and unlike a fixed colour.
TEST_F(RedateStepRun, AutoColorCorrectionOfANewStepMeasuresEachPicture)
{
    TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
    step->SetEffect(efAutoColorCorrection);
    step->EffectValue = 200;
    ASSERT_EQ(step->Color, clNone);
    TEffectProcessor processor(nullptr, false);
    for (const TRgb colour : {MakeRgb(200, 120, 40), MakeRgb(30, 60, 220)}) {
        const auto picture = [&] {
            TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
            item->Graphic()->NewImage(8, 6, ifTrueColor, nullptr, 72, 72);
            item->Graphic()->Fill(colour);
            return item;
        };
        auto measured = picture();
        step->Apply(measured.get(), &processor);
        auto chosen = picture();
        processor.EffectAutoColorCorrection(chosen.get(), 200, processor.FindAvgImageColor(chosen->Graphic()), 0);
        auto fixed = picture();
        processor.EffectAutoColorCorrection(fixed.get(), 200, clWhite, 0);
        EXPECT_EQ(measured->Graphic()->GetRGB(3, 3).AsInteger(), chosen->Graphic()->GetRGB(3, 3).AsInteger());
        EXPECT_NE(measured->Graphic()->GetRGB(3, 3).AsInteger(), fixed->Graphic()->GetRGB(3, 3).AsInteger());
    }
}

}  // namespace
}  // namespace brs::editors
