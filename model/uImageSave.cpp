#include "uImageSave.h"

#include "uWallSched_ImageItem.h"

#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnDiGrph.h"
#include "metadata/uXMP.h"
#include "metadata/ukvTif.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Pages beyond this are not counted (a chain of page offsets may loop or run on).
constexpr int MaxPagesCounted = 100000;
constexpr quint16 BitsPerSampleTag = 258;
constexpr quint16 ExtraSamplesTag = 338;
constexpr quint16 AnnotationTag = 40000;

std::mutex& RecorderLock()
{
    static std::mutex lock;
    return lock;
}

TImageWriteRecorder& Recorder()
{
    static TImageWriteRecorder recorder;
    return recorder;
}

// Held while a recorder hears a write: writes made on several threads at once (a batch's saves) reach it
// one at a time, and a write the recorder makes itself reaches it again.
std::recursive_mutex& HearingLock()
{
    static std::recursive_mutex lock;
    return lock;
}

thread_local TAskBeforeSaveLoss* InnermostQuestion = nullptr;

TSaveLossQuestion& WindowQuestion()
{
    static TSaveLossQuestion question;
    return question;
}

// The records whose picture an edit turned, with that picture (a later picture of the record is not turned).
struct TTurnedPictures {
    std::mutex Lock;
    std::unordered_map<const TImageItem*, const TDibGraphic*> Pictures;
};

TTurnedPictures& TurnedPictures()
{
    static TTurnedPictures turned;
    return turned;
}

bool ReadExactly(QFile& File, qint64 Offset, char* Data, qint64 Size)
{
    return File.seek(Offset) && File.read(Data, Size) == Size;
}

// A TIFF file's chain of image directories (counted here only when the image library cannot count them),
// and the first page's bits per sample, alpha and annotation marks.
TFileContent ReadTiff(QFile& File, bool BigEndian)
{
    auto u16 = [BigEndian](const char* p) {
        return BigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    };
    auto u32 = [BigEndian](const char* p) {
        return BigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    // A SHORT value of an entry: inline when the values fit in four bytes, else at their offset.
    auto firstShort = [&](const char* entry, quint16& Value) {
        const quint32 values = u32(entry + 4);
        char first[2];
        if (values <= 2) {
            Value = u16(entry + 8);
            return true;
        }
        if (!ReadExactly(File, u32(entry + 8), first, 2)) return false;
        Value = u16(first);
        return true;
    };
    TFileContent content;
    content.Pages = 0;
    char header[8];
    if (!ReadExactly(File, 0, header, 8)) return {};
    quint32 offset = u32(header + 4);
    QSet<quint32> seen;
    while (offset != 0 && !seen.contains(offset) && content.Pages < MaxPagesCounted) {
        seen.insert(offset);
        char count[2];
        if (!ReadExactly(File, offset, count, 2)) break;
        const int entries = u16(count);
        QByteArray directory(entries * 12 + 4, '\0');
        if (!ReadExactly(File, offset + 2, directory.data(), directory.size())) break;
        ++content.Pages;
        if (content.Pages == 1) {
            for (int i = 0; i < entries; ++i) {
                const char* entry = directory.constData() + i * 12;
                quint16 value = 0;
                switch (u16(entry)) {
                case BitsPerSampleTag:
                    if (firstShort(entry, value)) content.BitsPerSample = value;
                    break;
                case ExtraSamplesTag:
                    // 1 associated, 2 unassociated alpha; 0 is a sample of no stated meaning.
                    if (firstShort(entry, value)) content.Alpha = value == 1 || value == 2;
                    break;
                case AnnotationTag: {
                    // Marks are there when the value holds a byte other than zero (a writer may leave the
                    // tag empty, or holding one terminating zero).
                    const quint32 size = u32(entry + 4);
                    QByteArray value = QByteArray(entry + 8, 4).left(int(std::min<quint32>(size, 4)));
                    if (size > 4) {
                        value.resize(int(std::min<quint32>(size, 4096)));
                        if (!ReadExactly(File, u32(entry + 8), value.data(), value.size())) value.clear();
                    }
                    content.Annotations = value.count('\0') != value.size();
                    break;
                }
                default:
                    break;
                }
            }
        }
        offset = u32(directory.constData() + entries * 12);
    }
    if (content.Pages == 0) content.Pages = 1;
    return content;
}

// The pages or images of a multi-image file as the image library's format class counts them; 0 when no
// class of the library reads the file or it cannot count them.
int ImagesThroughLibrary(const QString& ClassName, QFile& File)
{
    try {
        if (!FindDibGraphicClass(ClassName)) return 0;
        const std::unique_ptr<TDibGraphic> graphic = NewDibGraphic(ClassName);
        if (!File.seek(0) || !graphic->IsValidStream(File)) return 0;
        return std::clamp(graphic->GetImageCount(File), 0, MaxPagesCounted);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "the images of" << File.fileName() << "were not counted:" << e.Message();
        return 0;
    }
}

// Whether a PNG file holds a chunk of the type before its image data (the chunks after IHDR walked).
bool HasPngChunkBeforeData(QFile& File, const char* Type)
{
    constexpr int MaxChunksWalked = 10000;
    qint64 at = 8;
    for (int i = 0; i < MaxChunksWalked; ++i) {
        char head[8];
        if (!ReadExactly(File, at, head, 8)) return false;
        const QByteArray type(head + 4, 4);
        if (type == Type) return true;
        if (type == "IDAT" || type == "IEND") return false;
        at += 12 + qint64(qFromBigEndian<quint32>(head));
    }
    return false;
}

// Whether the file's alpha channel holds a sample that is not opaque (an alpha channel of opaque samples
// loses nothing); a file the reader cannot decode counts as using it.
bool UsesAlpha(const QString& FileName)
{
    QImageReader reader(FileName);
    const QImage picture = reader.read();
    if (picture.isNull()) return true;
    if (!picture.hasAlphaChannel()) return false;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255) return true;
    }
    return false;
}

bool IsTiffTarget(const QString& FileName)
{
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    return suffix == u"tif" || suffix == u"tiff";
}

}  // namespace

// ---- The recorder seam --------------------------------------------------------------------------------------

TImageWriteRecorder SetImageWriteRecorder(TImageWriteRecorder Hearer)
{
    const std::lock_guard lock(RecorderLock());
    return std::exchange(Recorder(), std::move(Hearer));
}

void RecordImageWrite(TImageWriteKind Kind, const QString& Target, const QString& Source)
{
    TImageWriteRecorder recorder;
    {
        const std::lock_guard lock(RecorderLock());
        recorder = Recorder();
    }
    if (!recorder) return;
    const std::lock_guard hearing(HearingLock());
    recorder(TImageWrite{Kind, Target, Source});
}

bool RewriteImageMetadata(const QString& FileName, const std::function<bool()>& Write)
{
    const bool written = Write();
    if (written) RecordImageWrite(TImageWriteKind::Metadata, FileName, FileName);
    return written;
}

bool UpdateImageTags(TTif& Tif, QString* Reason)
{
    return RewriteImageMetadata(Tif.FileName, [&] { return Tif.UpdateTags(Reason); });
}

bool SaveXMPPacket(TXMP& Packet, const QString& FileName, const QString& ImageFileName, bool Sync, QString* Reason)
{
    const bool sideFile = FileName.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive);
    const bool saved = Packet.Save(FileName, ImageFileName, Sync, Reason);
    if (!saved) return false;
    if (!sideFile)
        RecordImageWrite(TImageWriteKind::Metadata, FileName, FileName);
    else if (Packet.ImageBesideWritten())
        RecordImageWrite(TImageWriteKind::Metadata, ImageFileName, ImageFileName);
    return true;
}

// ---- Pixels turned by an edit ---------------------------------------------------------------------------------

void MarkPixelsTurned(const TImageItem& Item)
{
    TTurnedPictures& turned = TurnedPictures();
    const std::lock_guard lock(turned.Lock);
    turned.Pictures[&Item] = Item.Graphic();
}

bool PixelsTurnedByEdit(const TImageItem& Item, const TDibGraphic* Graphic)
{
    if (!Graphic || Graphic != Item.Graphic()) return false;
    TTurnedPictures& turned = TurnedPictures();
    const std::lock_guard lock(turned.Lock);
    const auto it = turned.Pictures.find(&Item);
    return it != turned.Pictures.end() && it->second == Graphic;
}

void ForgetPixelsTurned(const TImageItem& Item)
{
    TTurnedPictures& turned = TurnedPictures();
    const std::lock_guard lock(turned.Lock);
    turned.Pictures.erase(&Item);
}

void MovePixelsTurned(const TImageItem& From, const TImageItem& To)
{
    TTurnedPictures& turned = TurnedPictures();
    const std::lock_guard lock(turned.Lock);
    const auto it = turned.Pictures.find(&From);
    if (it == turned.Pictures.end()) {
        turned.Pictures.erase(&To);
        return;
    }
    const TDibGraphic* picture = it->second;
    turned.Pictures.erase(it);
    turned.Pictures[&To] = picture;
}

// ---- What a save over a file would lose ---------------------------------------------------------------------

TFileContent ReadFileContent(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(32);
    TFileContent content;
    QString className = QStringLiteral("*.") + QFileInfo(FileName).suffix();
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
        content = ReadTiff(file, head.startsWith("MM"));
        className = QStringLiteral("*.tif");
    } else if (head.startsWith("\x89PNG\r\n\x1a\n") && head.size() >= 26 && head.mid(12, 4) == "IHDR") {
        content.BitsPerSample = quint8(head[24]);
        const quint8 colourType = quint8(head[25]);
        const bool candidate = colourType == 4 || colourType == 6 || (colourType == 3 && HasPngChunkBeforeData(file, "tRNS"));
        file.close();
        content.Alpha = candidate && UsesAlpha(FileName);
        return content;
    } else if (head.startsWith("GIF8")) {
        file.close();
        QImageReader reader(FileName, "gif");
        content.Pages = std::max(1, reader.imageCount());
        content.Frames = true;
        return content;
    }
    if (const int images = ImagesThroughLibrary(className, file); images > 0) content.Pages = images;
    const TClass icon = FindDibGraphicClass(QStringLiteral("*.ico"));
    content.Images = icon && content.Pages > 1 && FindDibGraphicClass(className) == icon;
    file.close();
    if (content.Alpha) content.Alpha = UsesAlpha(FileName);
    return content;
}

QString LostBySavingOver(const QString& FileName, const QString& TargetFileName)
{
    const TFileContent content = ReadFileContent(FileName);
    QStringList lost;
    if (content.Pages > 1)
        lost << Format(content.Frames ? Tr("%d frames") : content.Images ? Tr("%d images") : Tr("%d pages"), {content.Pages});
    if (content.BitsPerSample > 8) lost << Format(Tr("%d-bit samples"), {content.BitsPerSample});
    if (content.Alpha) lost << Tr("transparency");
    if (content.Annotations && !IsTiffTarget(TargetFileName.isEmpty() ? FileName : TargetFileName))
        lost << Tr("annotation marks");
    return lost.join(QLatin1Char(' ') + Tr("and") + QLatin1Char(' '));
}

// ---- The question before a loss ---------------------------------------------------------------------------

TAskBeforeSaveLoss::TAskBeforeSaveLoss(TSaveLossQuestion Question)
    : FQuestion(std::move(Question)), FOuter(std::exchange(InnermostQuestion, this))
{
}

TAskBeforeSaveLoss::~TAskBeforeSaveLoss() { InnermostQuestion = FOuter; }

TSaveLossQuestion SetWindowSaveLossQuestion(TSaveLossQuestion Question)
{
    const std::lock_guard lock(RecorderLock());
    return std::exchange(WindowQuestion(), std::move(Question));
}

TSaveLossQuestion WindowSaveLossQuestion()
{
    const std::lock_guard lock(RecorderLock());
    return WindowQuestion();
}

namespace {
thread_local int WindowSaves = 0;
}  // namespace

bool InWindowSave() { return WindowSaves > 0; }

TWindowSaveLossAsked::TWindowSaveLossAsked()
{
    ++WindowSaves;
    if (TSaveLossQuestion question = WindowSaveLossQuestion())
        FAsk = std::make_unique<TAskBeforeSaveLoss>(std::move(question));
}

TWindowSaveLossAsked::~TWindowSaveLossAsked() { --WindowSaves; }

bool CheckSaveLoss(const QString& SourceFileName, const QString& TargetFileName, QStringList& Warnings)
{
    if (SourceFileName.isEmpty() || !QFileInfo(SourceFileName).isFile()) return true;
    const QString lost = LostBySavingOver(SourceFileName, TargetFileName);
    if (lost.isEmpty()) return true;
    const QString source = QFileInfo(SourceFileName).fileName();
    if (!SameFile(SourceFileName, TargetFileName)) {
        Warnings << Format(Tr("%s holds %s, which %s does not keep"), {source, lost, QFileInfo(TargetFileName).fileName()});
        return true;
    }
    if (InnermostQuestion) return InnermostQuestion->FQuestion && InnermostQuestion->FQuestion(SourceFileName, lost);
    throw Exception(Format(Tr("%s holds %s, which saving the result over it would lose. It is left as it is."),
                           {source, lost}));
}

}  // namespace brs
