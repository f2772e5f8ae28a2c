// What the tests of an attached catalogue share: the catalogue fixture with the setting "OpenCatalog" on, no
// template, a message service that records what it was asked, and a plain SQLite connection of the test's
// own to look into a catalogue file from outside the data module.
#pragma once

#include "CatalogTestSupport.h"

#include "catalog/kvDataModule.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "model/uWallSched_Users.h"

#include <sqlite3.h>

#include <ostream>

// Texts and lists of texts print as text in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
inline void PrintTo(const QStringList& List, std::ostream* Out)
{
    *Out << "{\n";
    for (const QString& text : List) *Out << "  " << text.toStdString() << "\n";
    *Out << "}";
}

namespace brs::test {

// A connection of the test's own (not the data module's layer, so it is not audited).
class RawDb {
public:
    explicit RawDb(const QString& FileName, bool Create = false)
    {
        const int result = sqlite3_open_v2(FileName.toUtf8().constData(), &FHandle,
                                           SQLITE_OPEN_READWRITE | (Create ? SQLITE_OPEN_CREATE : 0), nullptr);
        EXPECT_EQ(result, SQLITE_OK) << FileName.toStdString();
        sqlite3_busy_timeout(FHandle, 10000);
    }
    ~RawDb() { sqlite3_close_v2(FHandle); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    // Runs the statements; false (and a failure unless Quiet) on an error.
    bool Exec(const QString& Sql, bool Quiet = false)
    {
        char* error = nullptr;
        const int result = sqlite3_exec(FHandle, Sql.toUtf8().constData(), nullptr, nullptr, &error);
        if (result != SQLITE_OK && !Quiet) ADD_FAILURE() << Sql.toStdString() << ": " << (error ? error : "?");
        sqlite3_free(error);
        return result == SQLITE_OK;
    }
    // Every row of a query, its columns joined by "|" (NULL as "<null>").
    QStringList Rows(const QString& Sql)
    {
        QStringList rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(FHandle, Sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << Sql.toStdString() << ": " << sqlite3_errmsg(FHandle);
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                columns << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            rows << columns.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    QString Value(const QString& Sql)
    {
        const QStringList rows = Rows(Sql);
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.first();
    }
    sqlite3* Handle() const { return FHandle; }

    // The first value of a statement run on any connection (the data module's included).
    static QString ValueOn(sqlite3* Handle, const char* Sql)
    {
        sqlite3_stmt* stmt = nullptr;
        QString value = QStringLiteral("<none>");
        if (sqlite3_prepare_v2(Handle, Sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3* FHandle = nullptr;
};

class CatalogDbTest : public CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        TemplatePath = Scratch.path() + QStringLiteral("/installed/Catalog/Tamsor.qvocat.empty");
        SetCatalogTemplateFileName(TemplatePath);
        FPreviousDialogs = SetMessageDialogs(&Dialogs);
    }
    void TearDown() override
    {
        SetMessageDialogs(FPreviousDialogs);
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"));
        SetCatalogTemplateFileName(QString());
        FreeCurrentUser();
        CreateCurrentUser();
        CatalogTest::TearDown();
    }
    // The template the tests may put in place (none at start).
    QString TemplateFile() const { return TemplatePath; }
    QString TemplatePath;
    // A module made as the program makes one (it connects while it is made).
    static TOwnedPtr<TKVDM> Module() { return TOwnedPtr<TKVDM>(NewObject<TKVDM>(nullptr, false)); }
    // A module that has not connected yet (made as while the application terminates).
    static TOwnedPtr<TKVDM> Unconnected()
    {
        SetApplicationTerminating(true);
        TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
        SetApplicationTerminating(false);
        return module;
    }
    // Makes a catalogue at the file through a module of its own and closes it again.
    static void MakeCatalogue(const QString& FileName)
    {
        TOwnedPtr<TKVDM> module = Unconnected();
        module->CloseDatabase();
        ASSERT_TRUE(module->ConnectDatabase(FileName));
        module->CloseDatabase();
    }

    TScriptedMessageDialogs Dialogs;

private:
    IMessageDialogs* FPreviousDialogs = nullptr;
};

}  // namespace brs::test
