/*
 * Holds the process-wide image read limits, a per-thread byte budget for loads, and the list that
 * ties file extensions to graphic classes, then builds picture loading, copying and storage on
 * top. A picture finds a class in the list, has an instance made from it, lets that instance read
 * the data, and takes ownership of it afterwards. The limits and the list each have their own
 * mutex, while the budget is thread-local and needs none. Size checks and budget charges report
 * failure by throwing, so they belong before the memory is taken.
 */
#include "Graphics.h"

#include "foundation/objects/Classes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <mutex>

Q_LOGGING_CATEGORY(lcImaging, "brs.imaging", QtInfoMsg)

namespace brs {

BRS_PUBLISHED(TGraphic,
    prop("Width", &Self::Width),
    prop("Height", &Self::Height),
    prop("Transparent", &Self::Transparent, &Self::SetTransparent))

BRS_PUBLISHED(TPicture,
    prop("Width", &Self::Width),
    prop("Height", &Self::Height))

// ---- Read limits ---------------------------------------------------------------------------------------

namespace {
std::mutex& LimitsLock()
{
    static std::mutex lock;
    return lock;
}
// A function-local static is built on first use, so code running during static initialization can
// already reach it. Callers hold LimitsLock() while they use the reference.
TImageReadLimits& Limits()
{
    static TImageReadLimits limits;
    return limits;
}
}  // namespace

TImageReadLimits ImageReadLimits()
{
    std::lock_guard guard(LimitsLock());
    return Limits();
}

void SetImageReadLimits(const TImageReadLimits& Value)
{
    std::lock_guard guard(LimitsLock());
    Limits() = Value;
}

// The tests for 1 come first and keep the division from a zero Height. Rounding the quotient down
// loses nothing: with MaxPixels 400,000,000 and Height 30,000 it is 13,333, and a width of 13,334
// would indeed be over.
bool WithinImageReadLimits(int64_t Width, int64_t Height)
{
    // Divided, not multiplied: sizes read from a file may be near 2^32 each.
    return Width >= 1 && Height >= 1 && Width <= ImageReadLimits().MaxPixels / Height;
}

int64_t StreamBytesLeft(QIODevice& Stream)
{
    if (Stream.isSequential()) return std::max<int64_t>(0, Stream.bytesAvailable());
    // A position past the end would give a negative count, which is raised to 0.
    return std::max<int64_t>(0, Stream.size() - Stream.pos());
}

// The quotient is rounded up, since a started byte must be present in full: 1001 claimed bytes at
// Ratio 4 need 250 + 1 = 251. A Ratio below 1 counts as 1.
void CheckImageData(int64_t Width, int64_t Height, int64_t ClaimedBytes, int64_t PresentBytes, int64_t Ratio)
{
    // Divided, not multiplied: a claim may be near 2^63.
    const int64_t needed = ClaimedBytes / std::max<int64_t>(1, Ratio) + (ClaimedBytes % std::max<int64_t>(1, Ratio) != 0);
    // A negative claim is tested on its own, because its quotient would be zero or less and pass
    // the comparison.
    if (ClaimedBytes < 0 || needed > PresentBytes)
        throw EImageSizeError(QStringLiteral("Image data missing: %1 x %2 pixels claimed, %3 bytes present")
                                    .arg(Width)
                                    .arg(Height)
                                    .arg(PresentBytes));
}

namespace {
struct TLoadBudgetState {
    int Depth = 0;
    int64_t Budget = 0;
    int64_t Charged = 0;
};
// Each thread has its own state, so simultaneous loads do not use up each other's budget. A charge
// counts only when made on the thread that opened the budget.
thread_local TLoadBudgetState LoadBudget;
}  // namespace

TImageLoadBudget::TImageLoadBudget() : FOuter(LoadBudget.Depth == 0)
{
    // Only the outermost object starts a new count. The limit is copied here, so changing the
    // limits during a load does not affect that load.
    if (FOuter) {
        LoadBudget.Budget = ImageReadLimits().MaxLoadBytes;
        LoadBudget.Charged = 0;
    }
    ++LoadBudget.Depth;
}

TImageLoadBudget::~TImageLoadBudget()
{
    --LoadBudget.Depth;
}

// Charges add up until the next outermost load begins; freeing a buffer gives nothing back. With a
// budget of 4096 MB and 3072 MB charged, another 1024 MB still passes and one byte more throws. A
// refused charge is not added.
void ChargeImageLoad(int64_t Bytes)
{
    if (LoadBudget.Depth == 0 || Bytes <= 0) return;
    // Compared with the remainder, because adding a huge Bytes to Charged could overflow.
    if (Bytes > LoadBudget.Budget - LoadBudget.Charged)
        throw EImageSizeError(QStringLiteral("Image too large: the load needs more than %1 MB")
                                    .arg(LoadBudget.Budget >> 20));
    LoadBudget.Charged += Bytes;
}

// ---- TGraphic ------------------------------------------------------------------------------------------

void TGraphic::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const QString& FileName)
{
    WriteFileAtomically(FileName, [this](QIODevice& stream) { SaveToStream(stream); });
}

void TGraphic::LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData&, const QList<QRgb>&)
{
    throw EInvalidGraphic(QStringLiteral("Unknown clipboard format, %1").arg(AFormat));
}

void TGraphic::SaveToClipboardFormat(uint16_t& AFormat, TClipboardData&, QList<QRgb>&)
{
    throw EInvalidGraphic(QStringLiteral("Unknown clipboard format, %1").arg(AFormat));
}

// ---- Picture format list --------------------------------------------------------------------------------

namespace {

struct TFileFormat {
    QString Extension;  // upper case, no dot
    QString Description;
    TClass GraphicClass;
};

// Guards each use of FileFormats(). The mutex is not recursive, so code holding it must not call
// another method that locks it.
std::mutex& FormatLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TFileFormat>& FileFormats()
{
    static std::vector<TFileFormat> formats;
    return formats;
}

}  // namespace

// Earlier entries for the same extension stay in the list, and take effect again once the later
// class is unregistered.
void TPicture::RegisterFileFormat(const QString& Extension, const QString& Description, TClass GraphicClass)
{
    std::lock_guard guard(FormatLock());
    FileFormats().push_back({Extension.toUpper(), Description, GraphicClass});
}

void TPicture::UnregisterGraphicClass(TClass GraphicClass)
{
    std::lock_guard guard(FormatLock());
    std::erase_if(FileFormats(), [GraphicClass](const TFileFormat& f) { return f.GraphicClass == GraphicClass; });
}

void TPicture::ClearFileFormats()
{
    std::lock_guard guard(FormatLock());
    FileFormats().clear();
}

TClass TPicture::FindGraphicClass(const QString& Extension)
{
    std::lock_guard guard(FormatLock());
    const auto& formats = FileFormats();
    // Searched from the back, so the newest entry for an extension is met first.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (it->Extension.compare(Extension, Qt::CaseInsensitive) == 0) return it->GraphicClass;
    return nullptr;
}

QStringList TPicture::FileExtensions()
{
    std::lock_guard guard(FormatLock());
    QStringList extensions;
    for (const TFileFormat& f : FileFormats())
        if (!extensions.contains(f.Extension)) extensions << f.Extension;
    return extensions;
}

QString TPicture::GraphicFilter(TClass GraphicClass)
{
    std::lock_guard guard(FormatLock());
    QStringList all, entries;
    for (const TFileFormat& f : FileFormats()) {
        if (GraphicClass && !f.GraphicClass->InheritsFrom(GraphicClass)) continue;
        const QString pattern = QStringLiteral("*.") + f.Extension.toLower();
        // A pattern appears once in the "All" group, but each registration keeps its own entry:
        // two formats for jpg give one *.jpg there and two lines below.
        if (!all.contains(pattern)) all << pattern;
        entries << QStringLiteral("%1 (%2)").arg(f.Description, pattern);
    }
    if (all.isEmpty()) return {};
    return QStringLiteral("All (%1);;").arg(all.join(QLatin1Char(' '))) + entries.join(QStringLiteral(";;"));
}

std::unique_ptr<TGraphic> CreateGraphic(TClass GraphicClass)
{
    if (!GraphicClass || !GraphicClass->InheritsFrom(&TGraphic::StaticClass())) return nullptr;
    TPersistent* object = GraphicClass->CreateInstance(nullptr);
    if (!object) return nullptr;
    return std::unique_ptr<TGraphic>(dynamic_cast<TGraphic*>(Constructed(object)));
}

// ---- TPicture --------------------------------------------------------------------------------------------

TPicture::~TPicture() = default;

// The copy is complete before the old graphic is released. A failed Assign therefore leaves the
// picture unchanged, and Value may even be the graphic this picture holds.
void TPicture::SetGraphic(TGraphic* Value)
{
    std::unique_ptr<TGraphic> copy;
    if (Value) {
        copy = CreateGraphic(&Value->ClassType());
        if (!copy) throw EInvalidGraphic(QStringLiteral("Cannot create a %1").arg(Value->ClassName()));
        copy->Assign(Value);
    }
    FGraphic = std::move(copy);
    if (OnChange) OnChange(this);
}

// The file is read into a local graphic, so an exception keeps the old picture and OnChange is not
// raised. Only the part after the last dot selects the class.
void TPicture::LoadFromFile(const QString& FileName)
{
    const QString ext = QFileInfo(FileName).suffix();
    const TClass cls = FindGraphicClass(ext);
    std::unique_ptr<TGraphic> graphic = cls ? CreateGraphic(cls) : nullptr;
    if (!graphic) throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    if (!FileName.startsWith(QLatin1Char('*'))) graphic->LoadFromFile(FileName);
    FGraphic = std::move(graphic);
    if (OnChange) OnChange(this);
}

void TPicture::SaveToFile(const QString& FileName)
{
    if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::Assign(TPersistent* Source)
{
    if (!Source)
        SetGraphic(nullptr);
    else if (auto* picture = dynamic_cast<TPicture*>(Source))
        SetGraphic(picture->Graphic());
    else if (auto* graphic = dynamic_cast<TGraphic*>(Source))
        SetGraphic(graphic);
    else
        inherited::Assign(Source);
}

namespace {

// Whether the class is the named class or derives from it.
bool IsOrDerives(TClass GraphicClass, QLatin1StringView Name)
{
    for (TClass c = GraphicClass; c; c = c->ClassParent())
        if (c->ClassName() == Name) return true;
    return false;
}

// Classes whose stored data carries its byte count in front.
bool CountsItsData(TClass GraphicClass)
{
    // Writing and reading both ask this function whether a count is present, so a change here also
    // changes which stored blocks can be read.
    return IsOrDerives(GraphicClass, QLatin1StringView("TBitmap")) ||
           IsOrDerives(GraphicClass, QLatin1StringView("TJPEGImage"));
}

// The graphic class a stored picture names: one of the format list's classes, or the bitmap.
TClass StoredGraphicClass(const QString& Name)
{
    // The bitmap is matched before the list is searched, so it is found even when it is not
    // registered.
    if (Name == TBitmap::StaticClass().ClassName()) return &TBitmap::StaticClass();
    std::lock_guard guard(FormatLock());
    for (const TFileFormat& f : FileFormats())
        if (f.GraphicClass->ClassName() == Name) return f.GraphicClass;
    return nullptr;
}

}  // namespace

void TPicture::DefineProperties(TFiler& Filer)
{
    inherited::DefineProperties(Filer);
    // The result of SetGraphicData is dropped: an unreadable block empties the picture and does
    // not interrupt the reading of the component.
    Filer.DefineBinaryProperty(
        QStringLiteral("Data"), [this](const QByteArray& Data) { SetGraphicData(Data); },
        [this] { return GraphicData(); }, FGraphic != nullptr);
}

QByteArray TPicture::GraphicData() const
{
    if (!FGraphic) return {};
    const QByteArray name = FGraphic->ClassName().toLatin1();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    FGraphic->SaveToStream(file);
    QByteArray out;
    // The name's length takes one byte, so it must not exceed 255. A TBitmap with a 100-byte file
    // gives 1 + 7 + 4 + 100 = 112 bytes.
    out.append(char(name.size())).append(name);
    if (CountsItsData(&FGraphic->ClassType())) {
        char count[4];
        qToLittleEndian<quint32>(quint32(file.data().size()), count);
        out.append(count, 4);
    }
    return out.append(file.data());
}

bool TPicture::SetGraphicData(const QByteArray& Data)
{
    std::unique_ptr<TGraphic> graphic;
    QString name;
    // Only errors of the Exception family end in an empty picture. Others, such as std::bad_alloc,
    // pass to the caller before FGraphic is touched.
    try {
        if (Data.isEmpty()) throw EInvalidGraphic(QStringLiteral("The picture data is empty"));
        const int nameLength = uchar(Data[0]);
        if (Data.size() < 1 + nameLength) throw EInvalidGraphic(QStringLiteral("The picture's class name is cut short"));
        name = QString::fromLatin1(Data.mid(1, nameLength));
        const TClass cls = StoredGraphicClass(name);
        graphic = cls ? CreateGraphic(cls) : nullptr;
        if (!graphic) throw EInvalidGraphic(QStringLiteral("Unknown picture class %1").arg(name));
        qsizetype start = 1 + nameLength, size = Data.size() - start;
        if (CountsItsData(cls)) {
            if (size < 4) throw EInvalidGraphic(QStringLiteral("The picture's byte count is missing"));
            const quint32 count = qFromLittleEndian<quint32>(Data.constData() + start);
            start += 4;
            size -= 4;
            if (count > quint64(size))
                throw EInvalidGraphic(QStringLiteral("The picture claims %1 bytes, %2 are present").arg(count).arg(size));
            // Bytes after the counted ones are ignored. In a 112-byte TBitmap block, start is now
            // 12 and size 100; a count of 101 would have been refused.
            size = qsizetype(count);
        }
        QBuffer file;
        file.setData(Data.mid(start, size));
        file.open(QIODevice::ReadOnly);
        graphic->LoadFromStream(file);
    } catch (const Exception& e) {
        qCWarning(lcImaging) << "A stored picture" << name << "was dropped:" << e.Message();
        // The graphic may already exist when its data fails to load; without the reset an empty
        // one would be kept and reported as read.
        graphic.reset();
    }
    // Taken before the move, which leaves the local pointer null.
    const bool read = graphic != nullptr;
    FGraphic = std::move(graphic);
    if (OnChange) OnChange(this);
    return read;
}

void TPicture::AssignTo(TPersistent* Dest)
{
    // Dest is given the graphic itself, not the picture, so it only has to know how to assign from
    // a graphic.
    if (FGraphic && Dest)
        Dest->Assign(FGraphic.get());
    else
        inherited::AssignTo(Dest);
}

}  // namespace brs
