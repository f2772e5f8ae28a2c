// Eight threads read an XMP side file with the schema model and run the %xmp: macro pass over it while the GUI
// thread commits the XMP model editor's copy again and again (after a reset, after an import, unchanged) with
// a meta-info frame open on the same picture. Run under ThreadSanitizer and AddressSanitizer too: the readers
// see whole models and the frame lets go of each model before it is freed.
#include "editors/metadata/dialogXMPModelEditor.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufXMPTree.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/uMacroParser_expand.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_ImageItem.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace brs::editors {
namespace {

using namespace macros;

constexpr int ImageContent = 3;

TEST(ImageMetaInfoThreads, SideFileReadersRunWhileTheModelEditorCommitsWithAFrameOpen)
{
    QTemporaryDir scratch;
    const bool ownUnit = XMPModel == nullptr;
    if (ownUnit)
        InitializeXMPUnit(scratch.filePath(QStringLiteral("data")), scratch.filePath(QStringLiteral("installed")));
    const QString schemaFile = std::exchange(MetaSchemaEditFile, scratch.filePath(QStringLiteral("none.kvxmpes")));
    const QString picture = scratch.filePath(QStringLiteral("harbour.arw"));
    const QString side = scratch.filePath(QStringLiteral("harbour.xmp"));
    {
        TXMP writer(true);
        writer.QuickSetProperty(QString(), QStringLiteral("photoshop:City"), QStringLiteral("Basel"));
        ASSERT_TRUE(writer.SaveToFile(side));
    }
    // A schema definition file holding the photoshop schema, for the imports.
    const QString definitions = scratch.filePath(QStringLiteral("photoshop.kvxmpdef"));
    {
        TOwnedPtr<TMacroParamModel> exported(NewObject<TMacroParamModel>());
        const std::shared_lock lock(XMPSchemaLock());
        exported->Params()->Add()->Assign(XMPModel->Params()->FindID(QStringLiteral("photoshop"), false));
        exported->Save(definitions, false);
    }

    auto owned = std::make_unique<TfraImageMetaInfo>();
    TfraImageMetaInfo& frame = *owned;
    frame.resize(600, 400);
    frame.ImageItem()->FileName = picture;
    frame.LoadImage();

    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0, reads = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                TXMP packet(true);
                packet.Silent = true;
                packet.LoadFromFile(side);
                const TMacroParam* city = packet.XMPDesign()->FindCommand(QStringLiteral("photoshop:City"), true);
                if (!city || city->ParamContent.ToString() != QLatin1String("Basel")) {
                    if (bad.fetch_add(1) == 0) ADD_FAILURE() << "the side file read without the city";
                }
                TStringList text;
                text.Add(QStringLiteral("at %xmp:photoshop:City in"));
                TMacroParser::ParseXMPValues(&text, picture);
                if (text.Text().trimmed() != QLatin1String("at Basel in")) {
                    if (bad.fetch_add(1) == 0) ADD_FAILURE() << text.Text().toStdString();
                }
                ++reads;
            }
        });
    }

    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope messages(&dialogs);
    TScriptedFileDialogs files;
    const TFileDialogsScope fileScope(&files);
    for (int i = 0; i < 24; ++i) {
        TdlgXMPModelEditor editor;
        editor.SetXMP(frame.XMP());
        editor.Refresh(nullptr);
        if (i % 3 == 0) {
            dialogs.Press(mbYes);
            editor.ResetSchema();
        } else if (i % 3 == 1) {
            files.Choose(definitions);
            dialogs.Press(mbYes);
            editor.ImportSchema();
        }
        editor.Commit();
        EXPECT_EQ(frame.fraXMPTree->fraDesigner->Model(), XMPModel);
    }
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(reads, 0);
    // The frame shows the picture's value on its page after every commit.
    frame.PageControl1->setCurrentIndex(ImageContent);
    bool shown = false;
    for (auto* edit : frame.PageControl1->widget(ImageContent)->findChildren<QLineEdit*>())
        if (const TMacroParam* param = TMacroParamEditorHandler::ParamOf(edit);
            param && param->ParamCommand == QLatin1String("photoshop:City"))
            shown = edit->text() == QLatin1String("Basel");
    EXPECT_TRUE(shown);

    owned.reset();
    MetaSchemaEditFile = schemaFile;
    if (ownUnit) FinalizeXMPUnit();
}

}  // namespace
}  // namespace brs::editors
