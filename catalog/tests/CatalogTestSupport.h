// What the catalogue tests share: the data model's fixture with a scratch catalogue folder (storage level 3)
// and the catalogue's units started, and the generated JPEG files and peer tools of the data-model tests.
#pragma once

#include "catalog/uCatalog.h"

#include "foundation/objects/OMPropEngine.h"
#include "foundation/settings/omPublic.h"
#include "model/tests/ExifTestSupport.h"

#include <QDirIterator>

namespace brs::test {

class CatalogTest : public DataModelTest {
protected:
    void SetUp() override
    {
        DataModelTest::SetUp();
        FSavedDir = CatalogDir;
        FSavedLevel = CatalogThumbStorageLevel;
        CatalogDir = Scratch.path() + QStringLiteral("/catalog");
        CatalogThumbStorageLevel = 3;
        InitializeDataModule();
        InitializeCatalog();
    }
    void TearDown() override
    {
        FinalizeCatalog();
        FinalizeDataModule();
        SetApplicationTerminating(false);
        CatalogStoreMetaForOffline = false;
        CatalogDir = FSavedDir;
        CatalogThumbStorageLevel = FSavedLevel;
        DataModelTest::TearDown();
    }
    // Every file below a folder, relative to it, sorted.
    static QStringList FilesBelow(const QString& Folder)
    {
        QStringList files;
        QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(Folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

private:
    QString FSavedDir;
    int FSavedLevel = 3;
};

}  // namespace brs::test
