// Metafiles written through libuemf for the tests: one 300 x 200 picture (at 96 dpi) as a placeable WMF, a
// plain WMF and an EMF, drawn with a rectangle, a line, a bitmap and text, so that what our reader shows
// can be checked at sample points.
#pragma once

#include "JpegTestSupport.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <uemf.h>
#include <uwmf.h>

namespace brs::testing {

// What the pictures hold: a red rectangle with a 1-pixel blue border, a blue line 5 pixels wide across,
// a 2 x 2 green bitmap stretched to 40 x 40 and navy text, on nothing.
constexpr int CPictureWidth = 300, CPictureHeight = 200;
struct TSample {
    int X, Y;
    QRgb Color;         // 0: the background
    bool Thin = false;  // on the line, which a renderer may draw thinner and smoothed
};
inline const TSample CSamples[] = {
    {50, 35, qRgb(255, 0, 0)},          // inside the rectangle (10, 10)-(110, 60)
    {150, 100, qRgb(0, 0, 255), true},  // on the line at y = 100
    {220, 40, qRgb(0, 255, 0)},    // inside the bitmap (200, 20)-(240, 60)
    {150, 180, 0},                 // nothing drawn
    {280, 8, 0},
    {5, 60, 0},
};
// Where the text is: (20, 150) onwards, 20 pixels high.
inline const QRect CTextArea(15, 140, 100, 45);

// A 2 x 2 24-bit green bitmap (rows padded to 4 bytes).
inline const char CGreenPixels[16] = {0, char(255), 0, 0, char(255), 0, 0, 0, 0, char(255), 0, 0, char(255), 0, 0, 0};

inline QByteArray UemfWmf(bool placeable)
{
    QTemporaryDir dir;
    const QByteArray name = dir.filePath("t.wmf").toLocal8Bit();
    WMFTRACK* wt = nullptr;
    WMFHANDLES* wht = nullptr;
    uint32_t pen = 0, brush = 0, font = 0, linePen = 0;
    wmf_start(name.constData(), 100000, 25000, &wt);
    wmf_htable_create(32, 32, &wht);
    U_PAIRF* size = placeable ? U_PAIRF_set(CPictureWidth / 96.0f, CPictureHeight / 96.0f) : nullptr;
    wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(size, 96)), wt, 1);
    std::free(size);
    const auto add = [&](char* record) { wmf_append(reinterpret_cast<U_METARECORD*>(record), wt, 1); };
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(CPictureWidth, CPictureHeight)));
    add(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(wselectobject_set(brush, wht));
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_SOLID, 1, colorref3_set(0, 0, 255))));
    add(wselectobject_set(pen, wht));
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(10, 10), point16_set(110, 60))));
    add(wcreatepenindirect_set(&linePen, wht, U_PEN_set(U_PS_SOLID, 5, colorref3_set(0, 0, 255))));
    add(wselectobject_set(linePen, wht));
    // The line runs from edge to edge, so that a plain WMF's scanned bounds are the whole picture.
    add(U_WMRMOVETO_set(point16_set(0, 100)));
    add(U_WMRLINETO_set(point16_set(CPictureWidth, 100)));
    U_BITMAPINFOHEADER header = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 3780, 3780, 0, 0);
    PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
    add(U_WMRSTRETCHDIB_set(point16_set(200, 20), point16_set(40, 40), point16_set(0, 0), point16_set(2, 2),
                            U_DIB_RGB_COLORS, U_SRCCOPY, info, 16, CGreenPixels));
    std::free(info);
    char face[] = "Times";
    U_FONT* logFont = U_FONT_set(-20, 0, 0, 0, 700, 0, 0, 0, U_ANSI_CHARSET, 0, 0, 0, 0, face);
    add(wcreatefontindirect_set(&font, wht, logFont));
    std::free(logFont);
    add(wselectobject_set(font, wht));
    add(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 128)));
    add(U_WMRSETBKMODE_set(U_TRANSPARENT));
    char text[] = "Hi there";
    add(U_WMRTEXTOUT_set(point16_set(20, 150), text));
    // A point at the far corner pins a plain WMF's bounds to the picture.
    add(U_WMRSETPIXEL_set(colorref3_set(1, 1, 1), point16_set(CPictureWidth - 1, CPictureHeight - 1)));
    add(U_WMREOF_set());
    wmf_finish(wt);
    // Not libuemf's wmf_free: libwmf's function of that name is the one the program finds.
    if (wt->fp) std::fclose(wt->fp);
    std::free(wt->buf);
    std::free(wt);
    wmf_htable_free(&wht);
    return ReadFile(dir.filePath("t.wmf"));
}

// Bounds (device pixels, inclusive) the whole picture unless given: libemf2svg's SVG starts at their corner.
inline QByteArray UemfEmf(QRect Bounds = QRect(0, 0, CPictureWidth, CPictureHeight))
{
    QTemporaryDir dir;
    const QByteArray name = dir.filePath("t.emf").toLocal8Bit();
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    uint32_t pen = 0, brush = 0, font = 0, linePen = 0;
    emf_start(name.constData(), 100000, 25000, &et);
    emf_htable_create(32, 32, &eht);
    const auto add = [&](char* record) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et, 1); };
    // A reference device of 96 dpi, 10 inches square; the frame (0.01 mm) is 300 x 200 pixels.
    const U_RECTL bounds = rectl_set(pointl_set(Bounds.left(), Bounds.top()), pointl_set(Bounds.right(), Bounds.bottom()));
    const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(7938, 5292));
    add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(960, 960), sizel_set(254, 254), 0));
    add(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(selectobject_set(brush, eht));
    add(createpen_set(&pen, eht, logpen_set(U_PS_SOLID, point32_set(1, 1), colorref3_set(0, 0, 255))));
    add(selectobject_set(pen, eht));
    add(U_EMRRECTANGLE_set(rectl_set(pointl_set(10, 10), pointl_set(110, 60))));
    add(createpen_set(&linePen, eht, logpen_set(U_PS_SOLID, point32_set(5, 5), colorref3_set(0, 0, 255))));
    add(selectobject_set(linePen, eht));
    add(U_EMRMOVETOEX_set(pointl_set(0, 100)));
    add(U_EMRLINETO_set(pointl_set(CPictureWidth, 100)));
    U_BITMAPINFOHEADER header = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 3780, 3780, 0, 0);
    PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
    char pixels[16];
    std::memcpy(pixels, CGreenPixels, sizeof pixels);
    add(U_EMRSTRETCHDIBITS_set(rectl_set(pointl_set(200, 20), pointl_set(239, 59)), pointl_set(200, 20),
                               pointl_set(40, 40), pointl_set(0, 0), pointl_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY,
                               info, 16, pixels));
    std::free(info);
    uint16_t* face = U_Utf8ToUtf16le("Times", 0, nullptr);
    U_LOGFONT logFont = logfont_set(-20, 0, 0, 0, 700, 0, 0, 0, U_ANSI_CHARSET, 0, 0, 0, 0, face);
    std::free(face);
    add(extcreatefontindirectw_set(&font, eht, reinterpret_cast<char*>(&logFont), nullptr));
    add(selectobject_set(font, eht));
    add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 128)));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    size_t length = 0;
    uint16_t* text = U_Utf8ToUtf16le("Hi there", 0, &length);
    uint32_t* dx = dx_set(-20, U_FW_NORMAL, uint32_t(length));
    char* emrText = emrtext_set(pointl_set(20, 150), U_NUM_STR(length), 2, text, U_ETO_NONE, U_RCL_DEF, dx);
    std::free(dx);
    add(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(emrText)));
    std::free(emrText);
    std::free(text);
    add(U_EMREOF_set(0, nullptr, et));
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    return ReadFile(dir.filePath("t.emf"));
}

// Whether a pixel is one of the text's (navy, or its anti-aliased edge over either background).
inline bool IsTextPixel(QRgb c)
{
    return qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 40 && qRed(c) < 200;
}

}  // namespace brs::testing
