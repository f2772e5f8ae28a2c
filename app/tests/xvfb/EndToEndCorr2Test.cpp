// What a user meets on a 1366 x 768 screen under the window manager, second part: damaged files that an import
// adds are named at its end.
#include "EndToEndDriver.h"

#include "shell/dialogImportFolder.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

namespace brs::test::e2e {
namespace {

class EndToEndCorr2 : public TProgramSuite {
protected:
    void TearDown() override
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(300);
    }

    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }

    QTemporaryDir Scratch;
};

// Add Folder (thumbnails made afterwards) over a folder holding two photos, a text file named ".jpg", zeros
// named ".png" and a photo made by ImageMagick as PNG and cut inside its image data: all five are in the
// collection, and at the end one message names the three damaged files.
TEST_F(EndToEndCorr2, AddFolderNamesTheDamagedFilesOnceTheyAreRead)
{
    const QString folder = Scratch.filePath(QStringLiteral("Card"));
    QDir().mkpath(folder);
    for (const char* name : {"a.jpg", "b.jpg"})
        RunPeerWithEvents(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"),
                                                      QStringLiteral("gradient:red-blue"), folder + QLatin1Char('/') + QLatin1String(name)});
    const QString cut = folder + QStringLiteral("/e.png");
    RunPeerWithEvents(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"),
                                                  QStringLiteral("plasma:"), cut});
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        ASSERT_GT(bytes.indexOf("IDAT"), 0);
        ASSERT_TRUE(file.resize(bytes.indexOf("IDAT") + 4000));
    }
    const QString text = folder + QStringLiteral("/c.jpg");
    const QString zeros = folder + QStringLiteral("/d.png");
    for (const auto& [file, bytes] : {std::pair{text, QByteArray("a text file, not a picture")},
                                      std::pair{zeros, QByteArray(64, '\0')}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    ASSERT_FALSE(HasFailure());
    QString said;
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [folder](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, folder);
                           if (dialog->cbSubFoldersAlso->isChecked()) ClickBox(dialog->cbSubFoldersAlso);
                           if (!dialog->cbCreateThumbs->isChecked()) ClickBox(dialog->cbCreateThumbs);
                           Click(dialog->Button1);
                       });
        ExpectMessageKept(answers, QStringLiteral("the damaged files"), QStringLiteral("could not be read"), said);
        ASSERT_TRUE(WaitFor([] { return Frame()->actAddFolder->isEnabled(); }));
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
        QTest::qWait(500);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    QStringList lines = said.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << said.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("These files could not be read: they are damaged, or not pictures of the kind their "
                                       "names say. They show a red cross."));
    EXPECT_EQ(lines[1], QString());
    lines = lines.mid(2);
    lines.sort();
    EXPECT_EQ(lines, QStringList({text, zeros, cut}));
    ASSERT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 1);
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Items(0)->Images(), 5);
}

}  // namespace
}  // namespace brs::test::e2e
