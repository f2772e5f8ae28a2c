#include "EnMisc.h"

#include "EnParallel.h"
#include "EnPixelMemory.h"

#include "foundation/system/omPublic_Shell.h"
#include "foundation/helpers/DateFormat.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace brs {

namespace {

// Every block starts CHeader bytes before the pointer handed out, with the length of its mapping there (0
// for a block from the C heap).
constexpr size_t CHeader = 64;
constexpr size_t CHugePage = size_t(2) << 20;
// Blocks from this size on are mapped on their own, on huge pages; smaller ones come from the C heap.
constexpr size_t CMappedBlock = CHugePage;
// Freed mapped blocks kept for the next pictures (a batch allocates the same sizes picture after picture),
// at most this many and this many bytes; the oldest goes first.
constexpr size_t CSpareBlocks = 4;
constexpr size_t CSpareBytes = size_t(128) << 20;

struct TSpareBlock {
    uint8_t* Block;  // the mapping, its length in its header
    size_t Length;
};

class TSpareBlocks {
public:
    // A kept mapping of Length bytes (a multiple of CHugePage), or nullptr: the smallest kept one that is
    // long enough but at most twice as long, its tail kept apart when it is longer. A much larger block is
    // left whole for the next large picture: cut for a small one, its tail fitted no picture of its old
    // size, and a batch mapped a new block for each full-size picture while the tail stayed resident.
    uint8_t* Take(size_t Length)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        auto best = FBlocks.end();
        for (auto it = FBlocks.begin(); it != FBlocks.end(); ++it)
            if (it->Length >= Length && it->Length / 2 <= Length && (best == FBlocks.end() || it->Length < best->Length))
                best = it;
        if (best == FBlocks.end())
            return nullptr;
        uint8_t* block = best->Block;
        if (best->Length > Length) {
            // The tail is a mapping of its own from now on (a stretch of a mapping can be unmapped alone).
            best->Block = block + Length;
            best->Length -= Length;
            std::memcpy(best->Block, &best->Length, sizeof best->Length);
            std::memcpy(block, &Length, sizeof Length);
        } else {
            FBlocks.erase(best);
        }
        FBytes -= Length;
        return block;
    }
    // Keeps the mapping, or gives it back to the system when it is too large to keep.
    void Give(uint8_t* Block, size_t Length)
    {
        std::vector<TSpareBlock> dropped;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            if (Length <= CSpareBytes) {
                FBlocks.push_back({Block, Length});
                FBytes += Length;
                Block = nullptr;
                while (FBlocks.size() > CSpareBlocks || FBytes > CSpareBytes) {
                    dropped.push_back(FBlocks.front());
                    FBytes -= FBlocks.front().Length;
                    FBlocks.erase(FBlocks.begin());
                }
            }
        }
        if (Block)
            munmap(Block, Length);
        for (const TSpareBlock& d : dropped)
            munmap(d.Block, d.Length);
    }

    // Gives every kept mapping back to the system.
    void Release()
    {
        std::vector<TSpareBlock> dropped;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            dropped.swap(FBlocks);
            FBytes = 0;
        }
        for (const TSpareBlock& d : dropped)
            munmap(d.Block, d.Length);
    }
    size_t Bytes()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FBytes;
    }

private:
    std::mutex FLock;
    std::vector<TSpareBlock> FBlocks;
    size_t FBytes = 0;
};

// Large fresh mappings are filled with their pages by several threads before the caller writes to them:
// the system clears every page on first touch, which on some machines costs more than the work that
// follows, and clearing spreads over threads where a decoder writing rows one after the other cannot.
constexpr size_t CPopulateMin = size_t(16) << 20;
constexpr int CPopulateThreads = 4;  // more gain little: clearing is bound by memory

void PopulateInParallel(uint8_t* Block, size_t Length)
{
#if defined(MADV_POPULATE_WRITE)
    const int chunks = int(Length / CHugePage);
    const int threads = std::min(CPopulateThreads, ParallelThreads(chunks, int64_t(CHugePage), 0));
    if (threads <= 1)
        return;
    std::atomic<bool> failed{false};
    ParallelRows(chunks, int64_t(CHugePage), threads, [&](int chunk) {
        // A system without the call, or without the memory, leaves the pages to the first touch.
        if (!failed.load(std::memory_order_relaxed) &&
            madvise(Block + size_t(chunk) * CHugePage, CHugePage, MADV_POPULATE_WRITE) != 0)
            failed = true;
    });
#else
    (void)Block;
    (void)Length;
#endif
}

// The mapped pixel memory in use and its peak.
std::atomic<size_t> MappedInUse{0}, MappedPeak{0};

void CountMapped(size_t Length)
{
    const size_t now = MappedInUse.fetch_add(Length, std::memory_order_relaxed) + Length;
    size_t peak = MappedPeak.load(std::memory_order_relaxed);
    while (now > peak && !MappedPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

TSpareBlocks& SpareBlocks()
{
    // Never destroyed: blocks may be freed while the process ends.
    static auto* spares = new TSpareBlocks;
    return *spares;
}

}  // namespace

namespace {

// The header's second word: the account the block is charged to (null when none), and its charge.
struct TBlockCharge {
    TMemoryAccount* Account;
    int64_t Bytes;
};
constexpr size_t CChargeAt = sizeof(size_t);
static_assert(CChargeAt + sizeof(TBlockCharge) <= CHeader);

// Charges the thread's account for a block about to be made; false when the account refuses it.
bool ChargeBlock(size_t Bytes, TBlockCharge& Charge)
{
    Charge = {nullptr, 0};
    TMemoryAccount* account = ThreadMemoryAccount();
    if (!account) return true;
    if (!account->Charge(int64_t(Bytes))) return false;
    account->Retain();
    Charge = {account, int64_t(Bytes)};
    return true;
}

void RefundBlock(const TBlockCharge& Charge) noexcept
{
    if (!Charge.Account) return;
    Charge.Account->Refund(Charge.Bytes);
    Charge.Account->Release();
}

uint8_t* Charged(uint8_t* Block, const TBlockCharge& Charge)
{
    std::memcpy(Block + CChargeAt, &Charge, sizeof Charge);
    return Block + CHeader;
}

}  // namespace

uint8_t* AllocatePixelMemory(size_t Size, bool Zero)
{
    if (Size > SIZE_MAX / 2)
        return nullptr;
    if (Size + CHeader < CMappedBlock) {
        TBlockCharge charge;
        if (!ChargeBlock(Size + CHeader, charge))
            return nullptr;
        auto* block = static_cast<uint8_t*>(Zero ? std::calloc(Size + CHeader, 1) : std::malloc(Size + CHeader));
        if (!block) {
            RefundBlock(charge);
            return nullptr;
        }
        const size_t none = 0;
        std::memcpy(block, &none, sizeof none);
        return Charged(block, charge);
    }
    const size_t length = (Size + CHeader + CHugePage - 1) / CHugePage * CHugePage;
    TBlockCharge charge;
    if (!ChargeBlock(length, charge))
        return nullptr;
    if (uint8_t* kept = SpareBlocks().Take(length)) {
        CountMapped(length);
        // A kept block holds its last picture's bytes.
        if (Zero)
            std::memset(kept + CHeader, 0, Size);
        return Charged(kept, charge);
    }
    // A mapping aligned to 2 MiB: a huge page more is mapped and what lies before and after the aligned
    // stretch is given back. Fresh mappings are zeroed by the system.
    void* mapped = mmap(nullptr, length + CHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        RefundBlock(charge);
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + CHugePage - 1) / CHugePage * CHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + length < start + length + CHugePage)
        munmap(reinterpret_cast<void*>(aligned + length), start + CHugePage - aligned);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, length, MADV_HUGEPAGE);
#endif
    if (length >= CPopulateMin)
        PopulateInParallel(block, length);
    std::memcpy(block, &length, sizeof length);
    CountMapped(length);
    return Charged(block, charge);
}

void FreePixelMemory(uint8_t* Block)
{
    if (!Block)
        return;
    uint8_t* block = Block - CHeader;
    size_t length;
    std::memcpy(&length, block, sizeof length);
    TBlockCharge charge;
    std::memcpy(&charge, block + CChargeAt, sizeof charge);
    RefundBlock(charge);
    if (length == 0) {
        std::free(block);
        return;
    }
    MappedInUse.fetch_sub(length, std::memory_order_relaxed);
    SpareBlocks().Give(block, length);
}

size_t PixelMemoryInUse() { return MappedInUse.load(std::memory_order_relaxed); }
size_t PixelMemoryPeak() { return MappedPeak.load(std::memory_order_relaxed); }
size_t PixelMemoryKept() { return SpareBlocks().Bytes(); }
void ReleaseKeptPixelMemory() { SpareBlocks().Release(); }
void ResetPixelMemoryPeak() { MappedPeak.store(MappedInUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

void KeepFreedHeapForPictures()
{
    // Blocks up to 32 MB (the most glibc allows) come from the heap instead of mappings of their own, and
    // the top of the heap is given back only beyond 256 MB.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

uint8_t ReportPercentProgress(TPersistent* Sender, int64_t Position, int64_t Low, const TVavuvuroProgressEvent& Event,
                              int64_t High, uint8_t LastPercent)
{
    if (!Event.Assigned()) return 0;
    const int64_t range = High - Low;
    int64_t percent = range <= 0 ? 0 : (Position - Low) * 100 / range;
    percent = std::clamp<int64_t>(percent, 0, 100);
    // LastPercent 255 is "nothing reported yet" and never equals a percentage.
    if (percent != LastPercent) Event(Sender, static_cast<uint8_t>(percent));
    return static_cast<uint8_t>(percent);
}

// ---- Numbers ----------------------------------------------------------------------------------------

int64_t SafeTrunc(double x)
{
    // 2^63 is exactly representable; anything at or beyond it (or NaN) does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!(x >= -limit && x < limit))
        throw Exception(QStringLiteral("EnMisc unit: Error in SafeTrunc."));
    return static_cast<int64_t>(x);
}

namespace {
int ToInteger(int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX) throw Exception(QStringLiteral("EnMisc unit: Error in SafeTrunc."));
    return static_cast<int>(v);
}
}  // namespace

int Ceiling(double x)
{
    const int64_t t = SafeTrunc(x);
    return ToInteger(x - static_cast<double>(t) > 0 ? t + 1 : t);
}

int Floor(double x)
{
    const int64_t t = SafeTrunc(x);
    return ToInteger(x - static_cast<double>(t) < 0 ? t - 1 : t);
}

double RoundFloat(double Value, int Digits)
{
    const QString text = Digits >= 0 ? QString::number(Value, 'f', Digits) : QString::number(Value, 'e', 14);
    return text.toDouble();
}

double Power(double Base, double Exponent)
{
    if (!(Base > 0)) throw Exception(QStringLiteral("Invalid floating point operation"));
    return std::exp2(Exponent * std::log2(Base));
}

int InchesToPixels(double Inches, uint16_t Dpi) { return Round(Inches * Dpi); }

double PixelsToInches(int Pixels, uint16_t Dpi)
{
    if (Dpi == 0) throw Exception(QStringLiteral("Floating point division by zero"));
    return static_cast<double>(RoundHalfEven(static_cast<double>(Pixels) / Dpi));
}

// ---- Paths ------------------------------------------------------------------------------------------

QString AddBackSlashToPath(const QString& Path)
{
    if (Path.isEmpty()) return QStringLiteral("/");
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

// ---- Dates and times in Delphi formats ---------------------------------------------------------------

namespace {
// These routines write "/" and ":" as they stand, whatever the program's separators are.
TFormatSettings LiteralSeparators()
{
    TFormatSettings s = GetFormatSettings();
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    return s;
}
}  // namespace

QString DateToDateStr(const QString& Format, TDateTime Date) { return FormatDateTime(Format, Date, LiteralSeparators()); }
QString TimeToTimeStr(const QString& Format, TDateTime Time) { return FormatDateTime(Format, Time, LiteralSeparators()); }

// ---- Hourglass -----------------------------------------------------------------------------------------

namespace {
std::atomic<int> hourglassCount{0};
std::atomic<THourglassHook> hourglassHook{nullptr};

bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void CallHourglassHook(bool Busy)
{
    if (const THourglassHook hook = hourglassHook.load(); hook && OnMainThread())
        hook(Busy);
}
}  // namespace

THourglassHook SetHourglassHook(THourglassHook Hook) { return hourglassHook.exchange(Hook); }

void BeginHourglass()
{
    if (hourglassCount.fetch_add(1) == 0)
        CallHourglassHook(true);
}

void EndHourglass()
{
    if (hourglassCount.fetch_sub(1) == 1)
        CallHourglassHook(false);
}

int HourglassCount() { return hourglassCount.load(); }

// ---- Temporary names and processes -----------------------------------------------------------------------

namespace {
// The private folder lies in the temporary folder in force when a name is asked for: when TMPDIR changes
// while the program runs, a new one is made there. Folders made before stay (names handed out may still be in
// use) and go when the program ends.
QString PrivateTempFolder()
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;  // the last one is in use
    static QString madeIn;
    std::lock_guard guard(lock);
    const QString temp = QDir::tempPath();
    if (folders.empty() || madeIn != temp) {
        auto folder = std::make_unique<QTemporaryDir>(temp + QStringLiteral("/brs-XXXXXX"));
        if (!folder->isValid()) throw Exception(QStringLiteral("EnMisc.CreateTempFile.GetTempPath failed"));
        folders.push_back(std::move(folder));
        madeIn = temp;
    }
    return folders.back()->path();
}

QString WithoutSeparators(QString s)
{
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QChar(0), QLatin1Char('_'));
    return s;
}
}  // namespace

QString GetTempFileName(const QString& Prefix, const QString& Extension)
{
    const QString folder = AddBackSlashToPath(PrivateTempFolder());
    QString ext = WithoutSeparators(Extension);
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    const QString prefix = WithoutSeparators(Prefix);
    for (int64_t n = 0;; ++n) {
        const QString name = folder + prefix + QString::number(n) + ext;
        if (!QFileInfo::exists(name)) return name;
    }
}

bool ExecWait(const QString& CommandLine, bool Visible, int& ExitCode)
{
    QStringList args = SplitCommandLine(CommandLine);
    if (args.isEmpty()) return false;
    const QString program = args.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, args);
    if (!process.waitForStarted(-1)) return false;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return false;
    ExitCode = process.exitCode();
    return true;
}

}  // namespace brs
