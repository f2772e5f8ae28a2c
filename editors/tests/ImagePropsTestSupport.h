// What the image properties windows read around them, made for a test and put back afterwards: the XMP unit
// (when no one else started it) and the editor schema, detail profile, model and profiles files in a scratch
// folder; a user who may do anything; the last detail profile and the IPTC default values cleared.
#pragma once

#include "editors/metadata/ufIPTCEditor.h"
#include "foundation/settings/omPublic.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Users.h"
#include "setup/uPublic.h"

#include <QTemporaryDir>
#include <utility>

namespace brs::editors {

class TImagePropsSurroundings {
public:
    explicit TImagePropsSurroundings(const QTemporaryDir& Scratch)
    {
        if (FOwnUnit)
            InitializeXMPUnit(Scratch.filePath(QStringLiteral("data")), Scratch.filePath(QStringLiteral("installed")));
        FSchemaFile = std::exchange(MetaSchemaEditFile, Scratch.filePath(QStringLiteral("default.kvxmpes")));
        FDetailFile = std::exchange(MetaSchemaDetailFile, Scratch.filePath(QStringLiteral("detailprofile.kvxmpes")));
        FModelFile = std::exchange(MetaSchemaModelFile, Scratch.filePath(QStringLiteral("default.kvxmpdef")));
        FProfilesFile = std::exchange(DetailProfileFile, Scratch.filePath(QStringLiteral("details.kvprofiles")));
        FreeCurrentUser();
        CreateCurrentUser();
        CurrentUser()->Authorization()->AllowAll();
        ClearSettings();
    }
    ~TImagePropsSurroundings()
    {
        ClearSettings();
        FreeCurrentUser();
        CreateCurrentUser();
        MetaSchemaEditFile = FSchemaFile;
        MetaSchemaDetailFile = FDetailFile;
        MetaSchemaModelFile = FModelFile;
        DetailProfileFile = FProfilesFile;
        if (FOwnUnit) FinalizeXMPUnit();
    }
    TImagePropsSurroundings(const TImagePropsSurroundings&) = delete;
    TImagePropsSurroundings& operator=(const TImagePropsSurroundings&) = delete;

private:
    static void ClearSettings()
    {
        DeleteFromRegistry(QStringLiteral("Details"), QStringLiteral("LastSelected"));
        DeleteFromRegistry(QLatin1String(IPTCSection), QLatin1String(IPTCDefaultValuesKey));
    }

    const bool FOwnUnit = XMPModel == nullptr;
    QString FSchemaFile, FDetailFile, FModelFile, FProfilesFile;
};

}  // namespace brs::editors
