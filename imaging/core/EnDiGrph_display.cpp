// The display side of TDibGraphic on palette screens: the palette-screen flag, the halftone palette, and the
// optimized display palette a TQuantizeThread computes for a true-colour graphic.
#include "EnDiGrph.h"
#include "EnQuantz.h"

#include "foundation/base/Handoff.h"

#include <atomic>

namespace brs {

namespace {
std::atomic<bool> GPaletteScreen{false};

// The 20 static colours of a palette screen: the first ten lead the palette, the last ten end it.
constexpr uint8_t CStaticColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// The first ten static colours, the 6 x 6 x 6 cube of the levels 0, 51 ... 255 (without the static
// colours it holds), grays up to entry 245, the last ten static colours.
TMaxLogPalette MakeHalftone()
{
    TMaxLogPalette p{};
    p.palVersion = 0x300;
    p.palNumEntries = 256;
    int n = 0;
    const auto add = [&](int r, int g, int b) { p.palPalEntry[n++] = {uint8_t(r), uint8_t(g), uint8_t(b), 0}; };
    const auto isStatic = [](int r, int g, int b) {
        for (const auto& c : CStaticColors)
            if (c[0] == r && c[1] == g && c[2] == b) return true;
        return false;
    };
    for (int i = 0; i < 10; ++i) add(CStaticColors[i][0], CStaticColors[i][1], CStaticColors[i][2]);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                if (!isStatic(r * 51, g * 51, b * 51)) add(r * 51, g * 51, b * 51);
    // Grays 4, 13, 22 ...: none of them is a cube level or a static gray.
    for (int gray = 4; n < 246; gray += 9) add(gray, gray, gray);
    for (int i = 10; i < 20; ++i) add(CStaticColors[i][0], CStaticColors[i][1], CStaticColors[i][2]);
    return p;
}
}  // namespace

bool IsPaletteScreen() { return GPaletteScreen.load(); }
void SetPaletteScreen(bool Value) { GPaletteScreen = Value; }

const TMaxLogPalette& HalftonePalette()
{
    static const TMaxLogPalette palette = MakeHalftone();
    return palette;
}

// ---- The quantize thread -----------------------------------------------------------------------------------

// The graphic a computed palette goes to; nil once the graphic no longer wants it.
struct TQuantizeThread::TDelivery {
    std::mutex Lock;
    TDibGraphic* Graphic = nullptr;
};

TQuantizeThread::TQuantizeThread(TDibGraphic& Graphic)
    : FGraphic(Graphic), FDelivery(std::make_shared<TDelivery>())
{
    FDelivery->Graphic = &Graphic;
}

TQuantizeThread::~TQuantizeThread() { WaitFor(); }

void TQuantizeThread::Start()
{
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TQuantizeThread::WaitFor()
{
    if (FThread.joinable()) FThread.join();
    std::lock_guard guard(FDelivery->Lock);
    FDelivery->Graphic = nullptr;
}

void TQuantizeThread::Execute()
{
    TMaxLogPalette palette{};
    uint8_t lastPercent = 255;
    try {
        BuildOptimizedPalette(FGraphic, palette, 256, lastPercent, {});
    } catch (const Exception& e) {
        // No palette: the graphic keeps showing through the halftone palette.
        qCWarning(lcImaging).noquote() << "No optimized display palette:" << e.Message();
        return;
    } catch (const std::bad_alloc&) {
        qCWarning(lcImaging) << "No optimized display palette: out of memory";
        return;
    }
    QList<QRgb> handle;
    for (int i = 0; i < palette.palNumEntries; ++i) {
        const TPaletteEntry& e = palette.palPalEntry[i];
        handle.append(qRgb(e.peRed, e.peGreen, e.peBlue));
    }
    // Posted, it runs on the GUI thread, where the graphic is also cleared and freed; direct, it runs
    // before WaitFor's join returns. Either way the graphic is alive while it is used.
    auto deliver = [delivery = FDelivery, palette, handle] {
        TDibGraphic* graphic = nullptr;
        {
            std::lock_guard guard(delivery->Lock);
            graphic = std::exchange(delivery->Graphic, nullptr);
        }
        if (!graphic) return;
        *graphic->Palette() = palette;
        graphic->SetPaletteHandle(handle);  // in one step, after the record is complete
        graphic->Changed(graphic);
    };
    if (!PostToMainThread(deliver)) deliver();
}

void TDibGraphic::CreateOptimizedPalette()
{
    if (!IsPaletteScreen() || !FPaletteHandle.isEmpty() || FImageFormat != ifTrueColor || IsEmpty() ||
        FQuantizeStarted)
        return;
    FQuantizeStarted = true;
    FQuantizeThread = std::make_unique<TQuantizeThread>(*this);
    FQuantizeThread->Start();
}

void TDibGraphic::StopQuantizeThread()
{
    if (!FQuantizeThread) return;
    FQuantizeThread->WaitFor();
    FQuantizeThread.reset();
}

}  // namespace brs
