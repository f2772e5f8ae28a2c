// The catalogue's media and folders: the removable media of the items with their alternate names, the items of
// one medium and of one folder, renaming and deleting a folder in the stored file names, an item by GUID, and
// the direct statement of scripts. A folder is matched exactly, as a range on the file-name index.
//
// TKVDM's media and folders: EnumAllMedia, AlternateNameForMedium, UpdateMedium, EnumMediumItems,
// EnumPhotosForFolder, UpdateFileFolder and DeleteFolder (a folder matched exactly as a range on the file-name
// index, one transaction each, a taken name refused with nothing changed), FindItemByGUID, and DBExecuteSQL (one
// statement of the script's own, SQLite's dialect, foreign keys on; transaction control, PRAGMAs that set a value
// and ATTACH/DETACH refused)
#include "kvDataModule.h"
#include "kvOperation.h"
#include "kvSqlite.h"
#include "uCatalog.h"

#include <sqlite3.h>

namespace brs {

namespace {

// The folder with a trailing "/"; Stored: in the stored form of file names.
QString FolderPrefix(const QString& Folder, bool Stored)
{
    const QString prefix = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    return Stored ? TKVDM::StoredFileName(prefix) : prefix;
}

// Binds the range of the file names below a folder prefix: from the prefix up to the prefix with its last "/"
// turned into the next character.
Statement& BindFolder(Statement& Query, const QString& Prefix)
{
    return Query.Bind("APrefix", Prefix).Bind("APrefixEnd", Prefix.chopped(1) + QLatin1Char('0'));
}

Statement& BindMedium(Statement& Query, TMediumType Type, const QString& Name, int32_t Serial)
{
    return Query.Bind("AMediumType", MediumTypeText(Type)).Bind("AMediumName", Name).Bind("AMediumSerial", qint64(Serial));
}

}  // namespace

// ---- Media ---------------------------------------------------------------------------------------------------

bool TKVDM::EnumAllMedia(TCatalogMediums* Media)
{
    RequireCatalogue();
    if (!Media) return false;
    struct TRow {
        TMediumType Type;
        QString Name;
        int32_t Serial;
    };
    std::vector<TRow> rows;
    {
        Statement& media = FDb->Named("dsFilesMedia");
        StatementScope scope(media);
        while (media.Step())
            rows.push_back({MediumTypeOf(media), TextOrEmpty(media, "MediumName"), int32_t(media.Int("MediumSerial"))});
    }
    for (const TRow& row : rows) {
        TCatalogMedium* medium = Media->Add();
        medium->MediumType = row.Type;
        medium->MediumName = row.Name;
        medium->MediumSerial = row.Serial;
        medium->AlternateName = AlternateNameForMedium(row.Type, row.Name, row.Serial);
    }
    return !rows.empty();
}

QString TKVDM::AlternateNameForMedium(TMediumType MediumType, const QString& MediumName, int32_t MediumSerial)
{
    RequireCatalogue();
    Statement& row = BindMedium(FDb->Named("dsMediumInfo"), MediumType, MediumName, MediumSerial);
    StatementScope scope(row);
    return row.Step() ? TextOrEmpty(row, "AlternateName") : QString();
}

bool TKVDM::UpdateMedium(TCatalogMedium* Medium)
{
    RequireCatalogue();
    RequireObject(Medium, "medium");
    TOperation operation(*this);
    BindMedium(FDb->Named("Medium.SetAlternateName"), Medium->MediumType, Medium->MediumName, Medium->MediumSerial)
        .Bind("AAlternateName", Medium->AlternateName)
        .Execute();
    if (FDb->Changes() == 0)
        BindMedium(FDb->Named("Medium.Insert"), Medium->MediumType, Medium->MediumName, Medium->MediumSerial)
            .Bind("AAlternateName", Medium->AlternateName)
            .Execute();
    operation.Commit();
    return false;
}

bool TKVDM::EnumMediumItems(TCatalogMedium* Medium, TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Medium, "medium");
    RequireObject(Items, "item list");
    Statement& rows = BindMedium(FDb->Named("dsFilesMedium"), Medium->MediumType, Medium->MediumName, Medium->MediumSerial);
    StatementScope scope(rows);
    while (rows.Step()) ReadItemFromRow(Items->Add(), rows, false);
    return false;
}

// ---- Folders -------------------------------------------------------------------------------------------------

void TKVDM::EnumPhotosForFolder(const QString& Folder, TCatalogItems* Items)
{
    RequireCatalogue();
    RequireObject(Items, "item list");
    Statement& rows = BindFolder(FDb->Named("dsFilesFolder"), FolderPrefix(Folder, false));
    StatementScope scope(rows);
    while (rows.Step()) ReadItemFromRow(Items->Add(), rows, true);
}

void TKVDM::UpdateFileFolder(const QString& OldFolder, const QString& NewFolder, int& Count)
{
    Count = 0;
    RequireCatalogue();
    if (OldFolder.size() <= 1 || NewFolder.size() <= 1) return;
    const QString from = FolderPrefix(OldFolder, true);
    const QString to = FolderPrefix(NewFolder, true);
    if (from == to) return;
    int items = 0;
    try {
        TOperation operation(*this);
        BindFolder(FDb->Named("Folder.MarkItems"), from).Execute();
        items = FDb->Changes();
        BindFolder(FDb->Named("Folder.MoveItems"), from).Bind("ANewPrefix", to).Execute();
        BindFolder(FDb->Named("Folder.MarkVersions"), from).Execute();
        BindFolder(FDb->Named("Folder.MoveVersions"), from).Bind("ANewPrefix", to).Execute();
        operation.Commit();
    } catch (const EDatabaseError& e) {
        if ((e.Code() & 0xff) != SQLITE_CONSTRAINT) throw;
        throw ECatalogError(QStringLiteral("The folder \"%1\" cannot be renamed to \"%2\" in the catalogue: a file of "
                                           "that name is catalogued already (%3)")
                                .arg(OldFolder, NewFolder, e.Message()));
    }
    Count = items;
}

void TKVDM::DeleteFolder(const QString& Folder)
{
    RequireCatalogue();
    if (Folder.size() <= 1) return;
    const QString prefix = FolderPrefix(Folder, true);
    TOperation operation(*this);
    for (const char* statement : {"Folder.DeleteItemLinks", "Folder.DeleteItems", "Folder.DeleteVersions"})
        BindFolder(FDb->Named(statement), prefix).Execute();
    operation.Commit();
}

// ---- One item, and the direct statement ----------------------------------------------------------------------

bool TKVDM::FindItemByGUID(const QString& GUID, TCatalogItem* Item)
{
    RequireCatalogue();
    RequireObject(Item, "catalogue item");
    Statement& row = FDb->Named("dsFilesGUID").Bind("AGUID", GUID);
    StatementScope scope(row);
    if (!row.Step()) return false;
    ReadItemFromRow(Item, row, false);
    return true;
}

void TKVDM::DBExecuteSQL(const QString& SQL)
{
    RequireCatalogue();
    FDb->ScriptStatement(SQL)->Execute();
}

}  // namespace brs
