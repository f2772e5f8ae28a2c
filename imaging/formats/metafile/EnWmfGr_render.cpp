// Rendering of checked metafiles: WMF through libwmf's gd device (its picture first filled with our
// background), EMF through libemf2svg's SVG drawn by Qt SVG over the background. Every call into libwmf or
// libemf2svg runs in a child process that is stopped after a few seconds, so no file can hold a reader
// for long; neither library is known to be safe on more than one thread at a time, so each child is made
// under a lock.
#include "EnWmfGr_metafile.h"
#include "imaging/core/Graphics.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>

// libemf2svg shuts fontconfig down (FcFini) after looking up a font for some text, while Qt's font
// database keeps using it: fontconfig's state is then gone under Qt's feet. The program defines FcFini
// itself, doing nothing, so that every caller (libemf2svg's included) keeps fontconfig as it is; fontconfig
// frees its state when the process ends.
extern "C" void FcFini(void) {}

namespace brs::metafile {

void ScanWmf(const QByteArray& Data, int Dpi, QRectF& Bounds, int& Width, int& Height);

namespace {


// How long one call into libwmf or libemf2svg may take.
constexpr int CMetafileSeconds = 5;

std::mutex& RendererLock()
{
    static std::mutex lock;
    return lock;
}

[[noreturn]] void Refused(const char* Library)
{
    throw EImageFormatError(QStringLiteral("Metafile is not valid (%1 cannot draw it)").arg(QLatin1String(Library)));
}

// ---- libwmf --------------------------------------------------------------------------------------------

// The gd device's own start, which makes its picture and fills it white; ours then fills it with the
// background colour that the caller hangs on the API (user_data, a QRgb). The device hands its picture out
// only at its end, so it is taken here from the device's own data, whose first field it is (libwmf 0.2's
// gd device); the tests of every background would see a change.
void (*GdDeviceBegin)(wmfAPI*) = nullptr;

void DeviceBeginOverBackground(wmfAPI* Api)
{
    GdDeviceBegin(Api);
    const wmf_gd_t* device = WMF_GD_GetData(Api);
    if (!device->gd_data || !Api->user_data) return;
    void* picture = *static_cast<void* const*>(device->gd_data);
    if (!picture) return;
    const QRgb background = *static_cast<const QRgb*>(Api->user_data);
    int* pixels = wmf_gd_image_pixels(picture);
    if (pixels) std::fill(pixels, pixels + size_t(device->width) * device->height, int(background & 0xFFFFFF));
}

void GdDeviceOverBackground(wmfAPI* Api)
{
    wmf_gd_function(Api);
    auto* functions = static_cast<wmfFunctionReference*>(Api->function_reference);
    if (functions->device_begin != DeviceBeginOverBackground) {
        GdDeviceBegin = functions->device_begin;
        functions->device_begin = DeviceBeginOverBackground;
    }
}

// One libwmf session on a copy of the metafile's bytes, scanned (libwmf plays only what it scanned).
class TWmfSession {
public:
    explicit TWmfSession(const QByteArray& Data) : FData(Data)
    {
        wmfAPI_Options options{};
        options.function = GdDeviceOverBackground;
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        // A failed step still leaves an API to destroy.
        const bool ready =
            wmf_api_create(&FApi, flags, &options) == wmf_E_None &&
            wmf_mem_open(FApi, reinterpret_cast<unsigned char*>(FData.data()), long(FData.size())) == wmf_E_None &&
            wmf_scan(FApi, 0, &FBounds) == wmf_E_None;
        if (!ready) {
            Destroy();
            Refused("libwmf");
        }
    }
    ~TWmfSession() { Destroy(); }
    TWmfSession(const TWmfSession&) = delete;
    TWmfSession& operator=(const TWmfSession&) = delete;
    wmfAPI* Api() const { return FApi; }
    const wmfD_Rect& Bounds() const { return FBounds; }

private:
    void Destroy()
    {
        if (FApi) wmf_api_destroy(FApi);
        FApi = nullptr;
    }

    QByteArray FData;
    wmfAPI* FApi = nullptr;
    wmfD_Rect FBounds{};
};

// The drawing as a PNG file in memory, made by libwmf's gd device.
QByteArray DrawWmfPng(const TMetafile& Metafile, QRgb Background)
{
    TWmfSession session(Metafile.Data);
    wmfD_Rect box{};
    box.TL.x = float(Metafile.Frame.left());
    box.TL.y = float(Metafile.Frame.top());
    box.BR.x = float(Metafile.Frame.right());
    box.BR.y = float(Metafile.Frame.bottom());
    wmf_gd_t* device = WMF_GD_GetData(session.Api());
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) Refused("libwmf");
    // The picture comes out as a PNG into memory: the device then frees its own picture, which it would
    // leave to us, without a way to free it, if it handed it out.
    char* pngBytes = nullptr;
    size_t pngSize = 0;
    FILE* png = open_memstream(&pngBytes, &pngSize);
    if (!png) throw std::bad_alloc();
    const auto closePng = [&] {
        if (png) std::fclose(png);
        png = nullptr;
    };
    const std::unique_ptr<char*, void (*)(char**)> freePng(&pngBytes, [](char** p) { std::free(*p); });
    device->type = wmf_gd_png;
    device->file = png;
    device->flags |= WMF_GD_OUTPUT_FILE;
    device->width = unsigned(Metafile.Width);
    device->height = unsigned(Metafile.Height);
    device->bbox = box;
    session.Api()->user_data = &Background;
    const wmf_error_t played = wmf_play(session.Api(), 0, &box);
    device->file = nullptr;
    closePng();
    if (played != wmf_E_None) Refused("libwmf");
    return QByteArray(pngBytes, qsizetype(pngSize));
}

// Writes all of Bytes to the descriptor; false when it cannot.
bool WriteAll(int Fd, const char* Bytes, size_t Length)
{
    while (Length > 0) {
        const ssize_t n = ::write(Fd, Bytes, Length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Bytes += n;
        Length -= size_t(n);
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool CAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool CAddressSanitizer = true;
#else
constexpr bool CAddressSanitizer = false;
#endif
#else
constexpr bool CAddressSanitizer = false;
#endif

// The child's side: runs the work, hands its bytes to the pipe and ends without running the parent's exit
// code. Its address space may grow by the read limit's working memory (256 MB at least) and no more (not
// under AddressSanitizer, which reserves far more address space than it uses).
[[noreturn]] void WorkInChild(const std::function<QByteArray()>& Work, int Fd)
{
    int status = 1;
    try {
        if (!CAddressSanitizer) {
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            if (pages > 0) {
                const rlim_t room = rlim_t(std::max<int64_t>(ImageReadLimits().MaxBytes, int64_t(256) << 20));
                const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + room;
                const rlimit bound{limit, limit};
                setrlimit(RLIMIT_AS, &bound);
            }
        }
        const QByteArray bytes = Work();
        if (WriteAll(Fd, bytes.constData(), size_t(bytes.size()))) status = 0;
    } catch (const std::exception&) {
        // The status says it: the parent refuses the metafile.
    }
    ::close(Fd);
    ::_exit(status);
}

// A child process that is stopped and reaped when its owner goes, whatever way it goes.
class TWorkChild {
public:
    explicit TWorkChild(pid_t Pid) : FPid(Pid) {}
    ~TWorkChild()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }
    TWorkChild(const TWorkChild&) = delete;
    TWorkChild& operator=(const TWorkChild&) = delete;
    void Kill() { ::kill(FPid, SIGKILL); }
    // The child's wait status once it has ended.
    int Wait()
    {
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
        return status;
    }

private:
    pid_t FPid;
};

// libwmf may spend minutes on one record of a small hostile file (a wide pen stamped along a huge shape,
// say), where no callback of it is reached, and libemf2svg has no bound of its own either. Every call into
// them therefore runs in a child process of its own (Work, which must not take RendererLock), stopped
// when it has not finished within CMetafileSeconds (and when the thread that made it ends); its bytes come
// back through a pipe. Refused, naming Library, when the child fails or hands more than MostBytes.
QByteArray InChildProcess(const char* Library, const std::function<QByteArray()>& Work, int64_t MostBytes)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Exception(QStringLiteral("Metafile: no pipe (%1)").arg(errno));
    const pid_t parent = ::getpid();
    pid_t pid = -1;
    {
        // No other thread is inside libwmf or libemf2svg while the child is made, so the child finds their
        // state whole.
        std::lock_guard guard(RendererLock());
        pid = ::fork();
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::close(fds[0]);
        WorkInChild(Work, fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        throw Exception(QStringLiteral("Metafile: no child process (%1)").arg(errno));
    }
    TWorkChild child(pid);
    const std::unique_ptr<int, void (*)(int*)> closeRead(&fds[0], [](int* fd) { ::close(*fd); });
    QByteArray bytes;
    bool overrun = false, tooLarge = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CMetafileSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overrun = true;
            break;
        }
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<int64_t>(left.count(), 1000)));
        if (ready <= 0) continue;  // interrupted or nothing yet: the deadline decides
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child has closed its end
        if (bytes.size() + n > MostBytes) {
            tooLarge = true;
            break;
        }
        bytes.append(buffer, qsizetype(n));
    }
    if (overrun || tooLarge) child.Kill();
    const int status = child.Wait();
    if (overrun) {
        qCWarning(lcImaging) << Library << "did not finish with a metafile within" << CMetafileSeconds << "s";
        throw EImageFormatError(QStringLiteral("Metafile is not valid (%1 did not finish with it within %2 s)")
                                    .arg(QLatin1String(Library))
                                    .arg(CMetafileSeconds));
    }
    if (tooLarge || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Refused(Library);
    return bytes;
}

// A PNG of the picture is never larger than its raw pixels and a little framing.
int64_t MostPngBytes(const TMetafile& Metafile) { return int64_t(Metafile.Width) * Metafile.Height * 4 + (int64_t(1) << 20); }

QImage RenderWmf(const TMetafile& Metafile, QRgb Background)
{
    const QByteArray png = InChildProcess("libwmf", [&] { return DrawWmfPng(Metafile, Background); }, MostPngBytes(Metafile));
    QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    if (image.size() != QSize(Metafile.Width, Metafile.Height)) Refused("libwmf");
    return image;
}

// ---- libemf2svg ----------------------------------------------------------------------------------------

QByteArray EmfToSvg(const TMetafile& Metafile)
{
    QByteArray data = Metafile.Data;
    char nameSpace[] = "";
    generatorOptions options{};
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(data.data(), size_t(data.size()), &out, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
    if (!ok || !out) Refused("libemf2svg");
    return QByteArray(out, qsizetype(length));
}

QImage RenderEmf(const TMetafile& Metafile, QRgb Background)
{
    const QByteArray svg = InChildProcess("libemf2svg", [&] { return EmfToSvg(Metafile); },
                                          std::max<int64_t>(ImageReadLimits().MaxBytes, int64_t(1) << 20));
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) Refused("Qt SVG");
    renderer.setViewBox(Metafile.Frame);
    QImage image(Metafile.Width, Metafile.Height, QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, Metafile.Width, Metafile.Height));
    return image;
}

}  // namespace

void ScanWmf(const QByteArray& Data, int Dpi, QRectF& Bounds, int& Width, int& Height)
{
    // The bounds (four floats) and libwmf's size at the resolution (two unsigned, its units taken as
    // points), made in a child like every drawing.
    struct TScan {
        float Left, Top, Right, Bottom;
        unsigned Width, Height;
    };
    const QByteArray bytes = InChildProcess(
        "libwmf",
        [&] {
            TWmfSession session(Data);
            const wmfD_Rect& b = session.Bounds();
            TScan scan{b.TL.x, b.TL.y, b.BR.x, b.BR.y, 0, 0};
            if (wmf_display_size(session.Api(), &scan.Width, &scan.Height, Dpi, Dpi) != wmf_E_None) Refused("libwmf");
            return QByteArray(reinterpret_cast<const char*>(&scan), sizeof scan);
        },
        sizeof(TScan));
    if (bytes.size() != qsizetype(sizeof(TScan))) Refused("libwmf");
    TScan scan;
    std::memcpy(&scan, bytes.constData(), sizeof scan);
    Bounds = QRectF(QPointF(scan.Left, scan.Top), QPointF(scan.Right, scan.Bottom));
    Width = int(std::min<unsigned>(scan.Width, 1u << 30));
    Height = int(std::min<unsigned>(scan.Height, 1u << 30));
}

QImage Render(const TMetafile& Metafile, QRgb Background)
{
    return Metafile.Kind == TKind::Emf ? RenderEmf(Metafile, Background) : RenderWmf(Metafile, Background);
}

QImage UndrawnMask(const TMetafile& Metafile)
{
    const QImage onWhite = Render(Metafile, qRgb(255, 255, 255));
    const QImage onBlack = Render(Metafile, qRgb(0, 0, 0));
    QImage mask(Metafile.Width, Metafile.Height, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 0; y < Metafile.Height; ++y) {
        const auto* white = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        const auto* black = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
        for (int x = 0; x < Metafile.Width; ++x)
            if (((white[x] ^ black[x]) & 0xFFFFFF) != 0) mask.setPixel(x, y, 1);
    }
    return mask;
}

}  // namespace brs::metafile
