// What the tests of the text dump, compaction and maintenance share: an open catalogue with a module of the
// test, the dump as a list of lines, doubles bound and read exactly on the test's own connection, and the
// field-name lines of the 24 dump tables as the schema orders its columns.
#pragma once

#include "CatalogRowsSupport.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/ProgressSink.h"

#include <QRegularExpression>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace brs::test {

// A progress that keeps every text it is given and takes Cancel once Decide says so (asked at each look).
class TCancellingProgress : public TProgressSink {
public:
    std::function<bool(const QStringList& Texts)> Decide;
    // Called with each text as it comes (on the thread that waits for the work).
    std::function<void(const QString& Text)> OnText;
    QStringList Texts;
    void SetProgressText(const QString& Value) override
    {
        Texts << Value;
        if (OnText) OnText(Value);
    }
    bool Cancel() const override { return Decide && Decide(Texts); }
    // The percentage a text ends with ("...<br>42%"); -1 for none.
    static int Percent(const QString& Text)
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<br>(\\d+)%$")).match(Text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// The catalogue progress the program would show, standing in for a sink of the test while the object lives.
class TCatalogProgressStandIn {
public:
    explicit TCatalogProgressStandIn(TProgressSink& Target)
    {
        FSaved = SetCatalogProgressFactory([&Target] { return std::unique_ptr<TProgressSink>(new TForward(Target)); });
    }
    ~TCatalogProgressStandIn() { SetCatalogProgressFactory(FSaved); }
    int Made() const { return TForward::Made; }

private:
    struct TForward : TProgressSink {
        explicit TForward(TProgressSink& T) : Target(T) { ++Made; }
        void SetProgressText(const QString& Value) override { Target.SetProgressText(Value); }
        bool Cancel() const override { return Target.Cancel(); }
        TProgressSink& Target;
        static inline int Made = 0;
    };
    TCatalogProgressFactory FSaved;
};

class CatalogDumpTest : public CatalogRowsTest {
protected:
    // The module's dump of the catalogue.
    QStringList Dump()
    {
        TStringList lines;
        Module->DumpToStrings(&lines);
        return lines.List();
    }
    void Restore(const QStringList& Lines)
    {
        TStringList lines;
        lines.SetList(Lines);
        Module->RestoreFromStrings(&lines);
    }
    // Runs a statement with doubles bound to ?1, ?2 ... on the test's connection.
    void ExecDoubles(const char* Sql, std::initializer_list<double> Values)
    {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(Raw->Handle(), Sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(Raw->Handle());
        int index = 1;
        for (double value : Values) sqlite3_bind_double(stmt, index++, value);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << Sql << ": " << sqlite3_errmsg(Raw->Handle());
        sqlite3_finalize(stmt);
    }
    // The first column of every row as a double, exactly.
    std::vector<double> Doubles(const char* Sql)
    {
        std::vector<double> values;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Raw->Handle(), Sql, -1, &stmt, nullptr), SQLITE_OK);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) values.push_back(sqlite3_column_double(stmt, 0));
        sqlite3_finalize(stmt);
        return values;
    }
    // Every date-time value of the dump tables cut to its whole second (the dump's format holds seconds).
    void WholeSeconds()
    {
        for (const QString& table : DumpTableNames())
            for (const QString& column :
                 Raw->Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE type = 'DATETIME'").arg(table)))
                for (const QString& row : Raw->Rows(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %1 IS NOT NULL").arg(column, table))) {
                    const QStringList parts = row.split(QLatin1Char('|'));
                    const double value = parts[1].toDouble();
                    int h, m, s, ms, y, mo, d;
                    DecodeDate(value, y, mo, d);
                    DecodeTime(value, h, m, s, ms);
                    const double whole = ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, m, s, 0));
                    const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = %3").arg(table, column, parts[0]).toUtf8();
                    ExecDoubles(sql.constData(), {whole});
                }
    }

    // The field names of each dump table, in the schema's column order, written out from the schema.
    static const std::vector<std::pair<QString, QString>>& TableNameLines()
    {
        static const std::vector<std::pair<QString, QString>> lines = {
            {"kvUser", "GUID,kvUserName,kvPassword,FullUserName,DefaultShare,CatalogOwner,UserOwner,ImageOwner,"
                       "EMailAddress,LastInlog,UDF1,UDF2,UDF3,UDF4,UDF5,FirstInlog,PrevInlog,LastIP,kvCreated,WebAddress,"
                       "kvQuota,kvQuotaExpires,kvDiskQuota,kvDiskQuotaExpires,kvDiskUsage,kvUserType,FailedLoginCount,"
                       "LoginLockExpires,LastFailedLogin,TimezoneOffset,kvProtected"},
            {"kvPropCategory", "GUID,CategoryName,IsPrivate"},
            {"kvImageModel", "GUID,ModelName,LastUsedTemplate,LastUsedFTPDir,LastUsedTargetDir,UserGUID,kvCreated"},
            {"kvImageGallery", "GUID,ModelGUID,GalleryName,LastUsedTemplate,LastUsedFTPDir,LastUsedTargetDir,"
                               "LastOpenState,ModelOrder,kvCreated"},
            {"kvImageCollection", "GUID,ParentGUID,CollectionName,CollectionDescription,CollectionSource,Locked,Remark,"
                                  "UDF1,UDF2,UDF3,UDF4,UDF5,LastUsedTemplate,LastUsedFTPDir,LastUsedTargetDir,GalleryGUID,"
                                  "GalleryOrder,ParentOrder,kvCreated,kvOpen,kvClose,kvEnd"},
            {"kvCatalogItem", "GUID,FileName,MediumType,MediumName,MediumSerial,DateTimeStamp,FileSize,FileStamp,Rating,"
                              "ImageName,ImageDescription,UDF1,UDF2,UDF3,UDF4,UDF5,UserGUID,AutoCataloged,ThumbFile,"
                              "SmallFile,MediumFile,LastUpdate,kvCreated,kvCounter,kvMarked"},
            {"kvProp", "GUID,ParentGUID,PropName,PropValue,Quick,UserGUID,kvCreated"},
            {"kvCatalogItemDefinition", "GUID,CatalogItemGUID"},
            {"kvImageBox", "GUID,ShareName,kvProtected,kvPassword,BoxName"},
            {"kvImageBoxUsage", "BoxGUID,UserGUID"},
            {"kvImageCard", "GUID,ImageGUID,UserGUID,kvPassword,ReceiverName,ReceiverEMail,IsRead,kvCreated,kvMessage,"
                            "AskConfirm"},
            {"kvImageCollectionItem", "GUID,ItemGUID,CollectionOrder,HotItem"},
            {"kvImageComment", "GUID,ImageGUID,kvMoment,UserGUID,CommentLine,kvRating"},
            {"kvImageIPTC", "GUID,ImageGUID,IPTC_TagName,IPTC_TagValue,IPTC_MaxSize,IPTC_Description"},
            {"kvImageScore", "GUID,ContestGUID,ImageGUID,kvMoment,UserGUID,kvScore"},
            {"kvImageSubscription", "GUID,ImageGUID,UserGUID,kvCreated"},
            {"kvImageVersion", "GUID,MainImageGUID,DateCreated,VersionName,FileName,MediumType,MediumName,MediumSerial,"
                               "FileSize,FileStamp,kvPlaceHolder"},
            {"kvImageXMP", "GUID,ImageGUID,XMP_Property,XMP_Value"},
            {"kvMediumInfo", "MediumType,MediumName,MediumSerial,AlternateName"},
            {"kvUserFavorite", "GUID,ImageGUID,kvMoment,UserGUID"},
            {"kvUserProp", "GUID,UserGUID,ExpirationDate"},
            {"kvUserUsage", "GUID,UserGUID,kvPeriod,kvUsage,kvDiskUsage"},
            {"kvUserUser", "GUID,UserGUID,UserGUID2,kvMoment"},
            {"kvCollectionInfo", "GUID,CollectionSource,CollectionName,CollectionDescription,CollectionHotItemGUID,"
                                 "LastSort,ViewStyle,LastSortOrder"}};
        return lines;
    }
    // A whole dump by hand: the writer's format lines, then each table's block with the given row lines.
    static QStringList HandDump(const std::map<QString, QStringList>& Rows)
    {
        QStringList lines{"yyyy/mm/dd", "hh:nn:ss", "."};
        for (const auto& [table, names] : TableNameLines()) {
            const auto found = Rows.find(table);
            const QStringList rows = found == Rows.end() ? QStringList() : found->second;
            lines << QStringLiteral("[%1,%2]").arg(table).arg(rows.size()) << names << rows;
        }
        return lines;
    }
};

}  // namespace brs::test
