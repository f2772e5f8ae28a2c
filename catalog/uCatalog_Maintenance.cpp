// The catalogue model's housekeeping: the clean-up of rows and thumbnail files that belong to nothing,
// emptying the catalogue, the two migrations of the older thumbnail layout, the conversion of an older flat
// catalogue model into the database, and the entries to compaction and to the text dump.
//
// The model's housekeeping with progress through a TProgressSink: CleanUp (the module's clean-up, thumbnails named
// by a GUID of nothing inside the catalogue folder, stray automatic labels, compaction), EmptyCatalog,
// ReorganizeCatalog and RenameThumbs (never over a file), ConvertFromFlatFile (one transaction), and the entries
// CompactAndRepairDatabase, ExportToCSV, ImportFromCSV.
#include "uCatalog.h"

#include "kvSqlite.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/FolderSearch.h"
#include "model/uWallSched_Thumbs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brs {

namespace {

void Show(TProgressSink* Progress, const QString& Text)
{
    if (Progress) Progress->SetProgressText(Text);
}

// "<text><br><percentage>%" for the Index-th of Count files.
QString StepText(const QString& Text, int Index, int Count)
{
    return Text + QStringLiteral("<br>") + QString::number(Round((Index + 1) * 100.0 / Count)) + QLatin1Char('%');
}

// A translated progress format with its texts; the format's final lone "%" gives nothing.
QString ConversionText(const char* Format, const QStringList& Texts)
{
    QString format = TranslateText(QString::fromLatin1(Format));
    if (format.endsWith(QLatin1Char('%')) && !format.endsWith(QLatin1String("%%"))) format.chop(1);
    std::vector<Variant> args;
    for (const QString& text : Texts) args.emplace_back(text);
    return brs::Format(format, args);
}

QString CatalogFolder()
{
    QString folder = CatalogDir;
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) folder.chop(1);
    return folder;
}

// Whether a listed file lies inside the folder (links followed), so that nothing outside it is touched.
bool InsideFolder(const QString& FileName, const QString& Folder)
{
    const QString file = QFileInfo(FileName).canonicalFilePath();
    const QString root = QFileInfo(Folder).canonicalFilePath();
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

// The GUID a thumbnail file is named by ("{...}.thm"); empty for any other name.
QString ThumbGUID(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    if (!name.endsWith(QLatin1String(".thm"), Qt::CaseInsensitive)) return QString();
    const QString guid = name.chopped(4);
    return IsGUIDForm(guid) ? guid : QString();
}

bool VersionGUIDExists(TKVDM& Module, const QString& GUID)
{
    Statement& row = Module.Db().Named("dsFileVersionGUID").Bind("AGuid", GUID);
    StatementScope scope(row);
    return row.Step();
}

// Stores the label under its parent and every label below it under its own, depth first.
void StorePropTree(TKVDM& Module, const QString& ParentGUID, TCatalogItemProp* Prop)
{
    std::vector<std::pair<QString, TCatalogItemProp*>> pending{{ParentGUID, Prop}};
    while (!pending.empty()) {
        const auto [parent, label] = pending.back();
        pending.pop_back();
        Module.StorePropToDatabase(parent, label);
        TCatalogItemProps* subs = label->SubProps();
        for (int i = subs->Count() - 1; i >= 0; --i) pending.emplace_back(label->GUID(), subs->Items(i));
    }
}

// The label and every label below it become automatic.
void MarkAutomatic(TCatalogItemProp* Prop)
{
    Prop->PropValue = QStringLiteral("A");
    for (int i = 0; i < Prop->SubProps()->Count(); ++i) MarkAutomatic(Prop->SubProps()->Items(i));
}

// The files matching the mask in the folder (and below it), each inside the catalogue folder.
QStringList CatalogFiles(const QString& Folder, const QString& Mask, bool Recursive)
{
    TOwnedPtr<TStringList> list(NewObject<TStringList>());
    if (!SearchFolderEx(Folder, Mask, *list, 0, Recursive, -1, {}, nullptr, QString())) return {};
    QStringList files;
    for (const QString& file : list->List())
        if (InsideFolder(file, CatalogFolder())) files << file;
    return files;
}

}  // namespace

bool TCatalog::CleanUp(int& DeletedItems, int& DeletedProps, TProgressSink* Progress, const TCleanUpConfirm& Confirm)
{
    TKVDM& module = RequireDataModule();
    const QString text = TranslateText(QStringLiteral("Cleaning up catalog..."));
    Show(Progress, text);
    const TCleanUpCounts counts = module.CleanUp(Confirm);
    DeletedItems = counts.Items;
    DeletedProps = counts.Props;
    if (counts.Declined) return false;

    const QStringList thumbs = CatalogFiles(CatalogFolder(), QStringLiteral("{*}.thm"), true);
    for (int i = 0; i < thumbs.size(); ++i) {
        Show(Progress, StepText(text, i, int(thumbs.size())));
        const QString guid = ThumbGUID(thumbs[i]);
        if (guid.isEmpty() || module.ItemGUIDExists(guid) || VersionGUIDExists(module, guid)) continue;
        if (!QFile::remove(thumbs[i]))
            throw ECatalogError(QStringLiteral("The thumbnail file %1 cannot be deleted").arg(thumbs[i]));
    }

    TOwnedPtr<TCatalogItemProps> automatic(NewObject<TCatalogItemProps>());
    module.EnumAllProps(automatic.get(), true);
    for (int i = 0; i < automatic->Count(); ++i) {
        TCatalogItemProp* label = automatic->Items(i);
        if (module.PropIsChildOf(label, AutoCatalogGUID(), true)) continue;
        label->PropValue.clear();
        module.StorePropToDatabase(module.PropParentGUID(label), label);
    }

    Show(Progress, TranslateText(QStringLiteral("Compacting catalog...")));
    // A Cancel of the compaction leaves the file as it was; what the clean-up removed stays removed.
    if (!module.CompactAndRepair(Progress)) qCInfo(lcCatalog) << "The clean-up ends without the compaction";
    return true;
}

void TCatalog::EmptyCatalog(TProgressSink* Progress)
{
    RequireDataModule().EmptyCatalog();
    try {
        int items = 0, props = 0;
        CleanUp(items, props, Progress);
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The clean-up after emptying the catalogue failed:" << e.Message();
    }
}

void TCatalog::ReorganizeCatalog(TProgressSink* Progress)
{
    const QString text = TranslateText(QStringLiteral("Reorganizing catalog..."));
    Show(Progress, text);
    const QString thumbs = CatalogFolder() + QStringLiteral("/Thumbs");
    const QStringList files = CatalogFiles(thumbs, QStringLiteral("{*}.jpg"), false);
    for (int i = 0; i < files.size(); ++i) {
        Show(Progress, StepText(text, i, int(files.size())));
        const QString name = QFileInfo(files[i]).fileName();
        const QString folder = thumbs + QLatin1Char('/') + name.left(std::max(0, CatalogThumbStorageLevel));
        if (CatalogThumbStorageLevel <= 0 || !QDir().mkpath(folder)) continue;
        // QFile::rename never replaces a file that exists.
        if (!QFile::rename(files[i], folder + QLatin1Char('/') + name))
            qCInfo(lcCatalog).noquote() << "The thumbnail" << files[i] << "stays where it is";
    }
}

void TCatalog::RenameThumbs(TProgressSink* Progress)
{
    const QString text = TranslateText(QStringLiteral("Renaming thumbs in catalog..."));
    Show(Progress, text);
    const QStringList files = CatalogFiles(CatalogFolder() + QStringLiteral("/Thumbs"), QStringLiteral("{*}.jpg"), true);
    for (int i = 0; i < files.size(); ++i) {
        Show(Progress, StepText(text, i, int(files.size())));
        const QString target = files[i].chopped(4) + QStringLiteral(".thm");
        if (!QFile::rename(files[i], target))
            qCInfo(lcCatalog).noquote() << "The thumbnail" << files[i] << "keeps its name";
    }
}

void TCatalog::ConvertFromFlatFile(TProgressSink* Progress)
{
    TKVDM& module = RequireDataModule();
    Show(Progress, TranslateText(QStringLiteral("Clearing existing catalog...")));
    Transaction conversion(module.Db());
    module.EmptyCatalog();

    for (int i = 0; i < FAutoCat->Count(); ++i) {
        TCatalogItemProp* label = FAutoCat->Items(i);
        const QString* guid = nullptr;
        if (label->PropName == TranslateText(QStringLiteral("Time Line"))) guid = &catalog_guids::TimeLine;
        else if (label->PropName == TranslateText(QStringLiteral("Exif"))) guid = &catalog_guids::Exif;
        if (!guid) continue;
        label->SetGUID(*guid);
        MarkAutomatic(label);
    }

    for (TCatalogItemProps* category : Categories()) {
        module.StorePropsToDatabase(category);
        const QString count = QString::number(category->Count());
        for (int i = 0; i < category->Count(); ++i) {
            Show(Progress, ConversionText("converting labels for %s... %s%",
                                          {category->Name(), QString::number(i + 1) + QStringLiteral(" from ") + count}));
            // StorePropToDatabase logs and passes over an error of one label.
            StorePropTree(module, category->GUID(), category->Items(i));
        }
    }

    const QString count = QString::number(FCatalogItems->Count());
    for (int i = 0; i < FCatalogItems->Count(); ++i) {
        Show(Progress, ConversionText("converting catalog entries... %s%",
                                      {QString::number(i + 1) + QStringLiteral(" from ") + count}));
        TCatalogItem* item = FCatalogItems->Items(i);
        try {
            module.StoreItemToDataBase(item, 0);
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "The item" << item->FileName << "was not converted:" << e.Message();
            continue;
        }
        TCatalogItemProps* definition = item->Definition();
        for (int d = definition->Count() - 1; d >= 0; --d) {
            const QString guid = definition->Items(d)->GUID();
            bool held = false;
            for (TCatalogItemProps* category : Categories()) held = held || category->FindPropByGUID(guid, true);
            if (!held) definition->Delete(d);
        }
        try {
            module.StoreItemDefinition(item);
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "The labels of" << item->FileName << "were not converted:" << e.Message();
        }
    }
    conversion.Commit();
}

void TCatalog::CompactAndRepairDatabase()
{
    if (!RequireDataModule().CompactAndRepair())
        throw EAbort(TranslateText(QStringLiteral("The compaction of the catalog was cancelled.")));
}

void TCatalog::ExportToCSV(TStrings* Lines) { RequireDataModule().DumpToStrings(Lines); }

void TCatalog::ImportFromCSV(TStrings* Lines)
{
    if (!RequireDataModule().RestoreFromStrings(Lines))
        throw EAbort(TranslateText(QStringLiteral("The restore of the catalog was cancelled; the catalog is as it was.")));
}

}  // namespace brs
