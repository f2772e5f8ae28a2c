// libFuzzer target for texts pasted as a label selection onto the selected images of a catalogue tree (built
// with -DBRS_FUZZ=ON): a scratch catalogue in a private folder with a few labels and three images, two of them
// selected and labelled. Whatever the text, the only change allowed is a link of an existing label to a selected image; the
// links a paste added are taken away again before the next input.
// Run: scripts/fuzz.sh 60 brs_fuzz_catalog_paste
#include "shell/labels/ufCatalogTree.h"
#include "testing/FuzzApplication.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_ImageItem.h"
#include "setup/uPublic.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

using namespace brs;

struct TScratch {
    QTemporaryDir Folder;
    TScriptedMessageDialogs Dialogs;
    TfraCatalogTree* Frame = nullptr;
    sqlite3* Db = nullptr;
    std::set<QString> Selected;
    std::set<QString> Labels;
};

// The rows of one query, each as one text.
std::set<QString> Rows(sqlite3* Db, const char* Sql)
{
    std::set<QString> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QString row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row += QString::fromUtf8(text ? text : "<null>") + QLatin1Char('|');
        }
        rows.insert(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

const char* const LinksSql = "SELECT CatalogItemGUID, GUID FROM kvCatalogItemDefinition";
const char* const OthersSql = "SELECT GUID, ParentGUID, PropName FROM kvProp UNION ALL SELECT GUID, FileName, "
                              "coalesce(ImageDescription, '') FROM kvCatalogItem";

TScratch& Scratch()
{
    static TScratch* scratch = [] {
        auto* s = new TScratch;
        qputenv("XDG_CONFIG_HOME", (s->Folder.path() + QStringLiteral("/config")).toLocal8Bit());
        fuzz::OffscreenApplication<QApplication>("brs_fuzz_catalog_paste");
        RestartSettingsStore();
        InitializeDataModule();
        InitializeCatalog();
        SetMessageDialogs(&s->Dialogs);
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        CatalogDir = s->Folder.path() + QStringLiteral("/catalog");
        SetCatalogTemplateFileName(s->Folder.path() + QStringLiteral("/none"));
        s->Frame = new TfraCatalogTree;
        TCatalog* catalog = s->Frame->Model();
        if (!s->Frame->HasCatalog()) std::abort();
        // Fixed GUIDs, so that the seeds can name them.
        const char* const names[] = {"Trip", "Sea", "Rome"};
        for (int i = 0; i < 3; ++i) {
            TCatalogItemProp* label = catalog->AddPropToProps(catalog->Events(), catalog->Events()->GUID());
            label->SetGUID(QStringLiteral("{A0000000-0000-4000-8000-00000000000%1}").arg(i + 1));
            label->PropName = QLatin1String(names[i]);
            catalog->StorePropToDatabase(label, catalog->Events()->GUID(), false);
        }
        for (int i = 0; i < 3; ++i) {
            const QString file = s->Folder.path() + QStringLiteral("/image%1.jpg").arg(i);
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            if (!picture.save(file, "JPG")) std::abort();
            TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            image->FileName = file;
            image->SetGUID(NewGUID());
            if (i < 2) s->Frame->AddImage(image.get());
        }
        for (int i = 0; i < s->Frame->SelectedItems()->Count(); ++i)
            s->Selected.insert(s->Frame->SelectedItems()->Items(i)->GUID());
        if (s->Selected.size() != 2) std::abort();
        // Labelled already, so a paste never takes the unlabelled marker away.
        TCatalogItemProp* rome = catalog->Events()->Items(2);
        for (int i = 0; i < s->Frame->SelectedItems()->Count(); ++i)
            catalog->AddPropToItem(s->Frame->SelectedItems()->Items(i), rome, false, false);
        s->Frame->RefreshTree(true);
        if (sqlite3_open_v2(DefaultCatalogFileName().toUtf8().constData(), &s->Db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(s->Db, 10000);
        for (const QString& row : Rows(s->Db, "SELECT GUID FROM kvProp")) s->Labels.insert(row.chopped(1));
        return s;
    }();
    return *scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScratch& s = Scratch();
    const std::set<QString> links = Rows(s.Db, LinksSql);
    const std::set<QString> others = Rows(s.Db, OthersSql);
    s.Frame->PasteSelectionText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::set<QString> after = Rows(s.Db, LinksSql);
    if (Rows(s.Db, OthersSql) != others) std::abort();
    for (const QString& link : links)
        if (!after.count(link)) std::abort();  // a link went
    for (const QString& link : after) {
        if (links.count(link)) continue;
        const QStringList parts = link.split(QLatin1Char('|'));
        if (parts.size() < 2 || !s.Selected.count(parts[0]) || !s.Labels.count(parts[1])) std::abort();
        const QString undo = QStringLiteral("DELETE FROM kvCatalogItemDefinition WHERE CatalogItemGUID = '%1' AND "
                                            "GUID = '%2'")
                                 .arg(parts[0], parts[1]);
        if (sqlite3_exec(s.Db, undo.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    QCoreApplication::processEvents();
    return 0;
}
