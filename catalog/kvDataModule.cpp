#include "kvDataModule.h"

#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/setup/uPublic.h"
#include "model/uWallSched_Users.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <atomic>

Q_LOGGING_CATEGORY(lcCatalog, "brs.catalog", QtInfoMsg)

namespace brs {

// ---- Shared types ------------------------------------------------------------------------------------------

TMediumKey TMediumKey::Of(const TImageItem* Image)
{
    if (!Image) return {};
    return {Image->FileName, Image->MediumType(), Image->MediumName(), Image->MediumSerial()};
}

bool TMediumKey::Matches(const TMediumKey& Other) const
{
    return MediumType == Other.MediumType && MediumSerial == Other.MediumSerial &&
           MediumName.compare(Other.MediumName, Qt::CaseInsensitive) == 0 && FileName == Other.FileName;
}

QString NoCatalogueMessage() { return TranslateText(QStringLiteral("No catalogue is open.")); }

void RaiseNoCatalogue() { throw ECatalogError(NoCatalogueMessage()); }

// ---- The unit's state --------------------------------------------------------------------------------------

namespace {

struct TRemembered {
    std::mutex Lock;
    QString CatalogFile;
    QString ConnectionString;
};

TRemembered& Remembered()
{
    static TRemembered remembered;
    return remembered;
}

std::atomic<bool> Terminating{false};

// A time-out setting in seconds: DefaultTimeout when missing, no number or negative.
int ReadTimeout(const char* Name)
{
    const std::optional<int> stored = ReadStoredNumber(QStringLiteral("DBSettings"), QString::fromLatin1(Name));
    if (!stored || *stored < 0) return DefaultTimeout;
    return *stored;
}

}  // namespace

std::recursive_mutex& ConnectLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& VersionLookupLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& AutoThreadLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString RememberedCatalogFile()
{
    const std::lock_guard guard(Remembered().Lock);
    return Remembered().CatalogFile;
}

void SetRememberedCatalogFile(const QString& Value)
{
    const std::lock_guard guard(Remembered().Lock);
    Remembered().CatalogFile = Value;
}

QString RememberedConnectionString()
{
    const std::lock_guard guard(Remembered().Lock);
    return Remembered().ConnectionString;
}

void SetRememberedConnectionString(const QString& Value)
{
    const std::lock_guard guard(Remembered().Lock);
    Remembered().ConnectionString = Value;
}

bool ApplicationTerminating() { return Terminating.load() || QCoreApplication::closingDown(); }

void SetApplicationTerminating(bool Value) { Terminating.store(Value); }

QString DefaultCatalogFileName()
{
    QString folder = CatalogDir;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + QLatin1String("tamsor.qvocat");
}

// ---- The data module ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TKVDM)

TKVDM::TKVDM(TComponent* Owner, bool AsyncConnect) : TComponent(Owner), FAsyncConnect(AsyncConnect)
{
    if (!ApplicationTerminating()) {
        SetAsyncConnect(FAsyncConnect);
        ConnectDatabase(DefaultCatalogFileName());
    }
    FWatchFolders = NewObject<TStringList>();
}

TKVDM::~TKVDM()
{
    CloseDatabase();
    Free(FWatchFolders);
}

void TKVDM::SetAsyncConnect(bool Value) { FAsyncConnect = Value; }

bool TKVDM::ConnectDatabase(const QString& FileName)
{
    const std::lock_guard guard(ConnectLock());
    CloseDatabase();
    FCommandTimeout = ReadTimeout("CommandTimeOut");
    FConnectionTimeout = ReadTimeout("ConnectionTimeOut");
    ++FConnectCount;
    qCDebug(lcCatalog).noquote() << "No catalogue is opened for" << FileName;
    return true;
}

void TKVDM::CloseDatabase() { SetRememberedConnectionString(QString()); }

bool TKVDM::FindItemCombined(const TMediumKey&, TCatalogItem*, bool, TCatalogVersionPlaceHolderType)
{
    RaiseNoCatalogue();
}

void TKVDM::StoreItemToDataBase(TCatalogItem*, int) { RaiseNoCatalogue(); }

bool TKVDM::ItemHasVersions(TCatalogItem*) { RaiseNoCatalogue(); }

bool TKVDM::ItemIsVersion(TCatalogItem*) { RaiseNoCatalogue(); }

bool TKVDM::IsItemPropped(TCatalogItem*) { RaiseNoCatalogue(); }

bool TKVDM::MustCatalog(const QString&) { RaiseNoCatalogue(); }

void TKVDM::ReadPropsFromDatabase(TCatalogItemProps*) { RaiseNoCatalogue(); }

// ---- The unit's start and end ------------------------------------------------------------------------------

void InitializeDataModule()
{
    const std::lock_guard startLock(InitCritical());
    ConnectLock();
    VersionLookupLock();
    AutoThreadLock();
    CreateCurrentUser();
}

void FinalizeDataModule()
{
    const std::lock_guard startLock(InitCritical());
    SetRememberedCatalogFile(QString());
    SetRememberedConnectionString(QString());
}

}  // namespace brs
