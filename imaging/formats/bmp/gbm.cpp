// The GBM dispatch: handler table, choice of a handler by extension, option words, progress, stream
// input and output, and the read-ahead reader.
#include "gbm.h"

#include <QRegularExpression>
#include <algorithm>
#include <new>

namespace brs {

// Routes each GBM call to the BMP, PCX or TGA handler and supplies the stream, option and progress
// helpers. A file type is an index into this table: gbm_guess_filetype finds it from the
// extension, and the header, palette, data and write calls take it back. The order is therefore
// fixed, since CheckClaimedData in EnGbm.cpp switches on the same numbers. For a load, one GBM
// structure is filled by gbm_read_header and then passed to the palette and data calls.
const std::vector<TGbmHandler>& GbmHandlers()
{
    static const std::vector<TGbmHandler> handlers = {CGbmBmpHandler, CGbmPcxHandler, CGbmTgaHandler};
    return handlers;
}

// Scales Position within Low to High to a percentage: 30 between 10 and 50 gives 50. An empty
// range gives 0, and a percentage equal to the last one is not passed on, so handlers can call
// this for every row.
void TGbmProgress::Report(int64_t Position, int64_t Low, int64_t High)
{
    if (!FCallback)
        return;
    int percent = 0;
    if (High > Low)
        percent = int(std::clamp<int64_t>((Position - Low) * 100 / (High - Low), 0, 100));
    if (percent == FLast)
        return;
    FLast = percent;
    FCallback(percent, FUser);
}

// Whence 0 counts from the start, 2 from the end and any other value from the current position. A
// target before the start, or a refused seek, returns -1.
int64_t gbm_file_lseek(QIODevice& Stream, int64_t Offset, int Whence)
{
    int64_t target = Offset;
    if (Whence == 2)
        target += Stream.size();
    else if (Whence != 0)
        target += Stream.pos();
    if (target < 0 || !Stream.seek(target))
        return -1;
    return Stream.pos();
}

// A read error comes back as 0, the same as the end of the data; a count below Length is possible
// and is left to the caller to check.
int64_t gbm_file_read(QIODevice& Stream, void* Buffer, int64_t Length)
{
    const int64_t n = Stream.read(static_cast<char*>(Buffer), Length);
    return n < 0 ? 0 : n;
}

int64_t gbm_file_write(QIODevice& Stream, const void* Buffer, int64_t Length)
{
    const int64_t n = Stream.write(static_cast<const char*>(Buffer), Length);
    return n < 0 ? 0 : n;
}

bool GbmReadAt(QIODevice& Stream, int64_t Offset, void* Buffer, int64_t Length)
{
    return gbm_file_lseek(Stream, Offset, 0) == Offset && GbmReadAll(Stream, Buffer, Length);
}

bool TGbmReadAhead::Fill()
{
    // Whatever was left in the buffer is dropped, so this is for a buffer that has been used up.
    FNext = 0;
    FCount = int(gbm_file_read(FStream, FBuffer, sizeof FBuffer));
    return FCount > 0;
}

bool gbm_find_word(const QString& Options, const QString& Word)
{
    static const QRegularExpression separators(QStringLiteral("[ \t,]"));
    const QStringList words = Options.split(separators, Qt::SkipEmptyParts);
    // Only whole words match, in either case: "inv" is found in "a,INV" but not in "invert".
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& w) { return w.compare(Word, Qt::CaseInsensitive) == 0; });
}

// ---- Dispatch -------------------------------------------------------------------------------------------

namespace {

bool ValidType(int FileType) { return FileType >= 0 && FileType < int(GbmHandlers().size()); }

// Runs a handler entry; memory that runs out ends it with GBM_ERR_MEM.
template <class F>
GBM_ERR Guarded(F&& f)
{
    // Only std::bad_alloc becomes an error code; any other exception passes through to the caller.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return GBM_ERR_MEM;
    }
}

}  // namespace

// Nothing needs setting up, because the handler table is built at the first GbmHandlers call.
GBM_ERR gbm_init() { return GBM_ERR_OK; }
GBM_ERR gbm_deinit() { return GBM_ERR_OK; }

GBM_ERR gbm_guess_filetype(const QString& FileName, int& FileType)
{
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A slash after the last dot means the dot belongs to a directory: "dir.x/file" has no
    // extension. An empty extension matches no handler, as empty words are skipped below.
    const int slash = FileName.indexOf(QRegularExpression(QStringLiteral("[/\\\\]")), std::max(dot, 0));
    const QString ext = dot >= 0 && slash < 0 ? FileName.mid(dot + 1) : QString();
    static const QRegularExpression separators(QStringLiteral("[ \t,]"));
    // The first handler that lists the extension wins; FileType is left untouched when none does.
    for (int i = 0; i < int(GbmHandlers().size()); ++i) {
        const QString list = QString::fromLatin1(GbmHandlers()[i].FileType.extensions);
        for (const QString& word : list.split(separators, Qt::SkipEmptyParts))
            if (word.compare(ext, Qt::CaseInsensitive) == 0) {
                FileType = i;
                return GBM_ERR_OK;
            }
    }
    return GBM_ERR_NOT_FOUND;
}

GBM_ERR gbm_read_header(const QString&, QIODevice* Stream, int FileType, GBM* Gbm, const QString& Options)
{
    // The type is checked before it indexes the table, here and in the three calls below.
    if (!Stream || !Gbm || !ValidType(FileType))
        return GBM_ERR_BAD_ARG;
    return Guarded([&] { return GbmHandlers()[FileType].ReadHeader(*Stream, *Gbm, Options); });
}

GBM_ERR gbm_read_palette(QIODevice* Stream, int FileType, GBM* Gbm, GBMRGB* Palette)
{
    if (!Stream || !Gbm || !Palette || !ValidType(FileType))
        return GBM_ERR_BAD_ARG;
    return Guarded([&] { return GbmHandlers()[FileType].ReadPalette(*Stream, *Gbm, Palette); });
}

GBM_ERR gbm_read_data(QIODevice* Stream, int FileType, GBM* Gbm, const GBM_ROWS& Rows, GBMPROGRESS Progress,
                      void* User)
{
    if (!Stream || !Gbm || !Rows.Bottom || !ValidType(FileType))
        return GBM_ERR_BAD_ARG;
    // Made anew for each call, so the last percentage of one image does not suppress a report for
    // the next.
    TGbmProgress progress(Progress, User);
    return Guarded([&] { return GbmHandlers()[FileType].ReadData(*Stream, *Gbm, Rows, progress); });
}

GBM_ERR gbm_write(const QString&, QIODevice* Stream, int FileType, const GBM* Gbm, const GBMRGB* Palette,
                  const GBM_CROWS& Rows, const QString& Options, GBMPROGRESS Progress, void* User)
{
    // Palette must not be null even for 24-bit images; GbmSave passes its array in every case.
    if (!Stream || !Gbm || !Palette || !Rows.Bottom || !ValidType(FileType))
        return GBM_ERR_BAD_ARG;
    TGbmProgress progress(Progress, User);
    return Guarded([&] { return GbmHandlers()[FileType].Write(*Stream, *Gbm, Palette, Rows, Options, progress); });
}

}  // namespace brs
