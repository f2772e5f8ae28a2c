// JPEG segments and Photoshop resources as data: segment kinds by marker and identifier, the order key
// the writer sorts by, and the look-ups of the collections.
#include "metadata/ukvTif.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Checks JPEG segments and Photoshop resources as plain data, without reading or writing an image.
// A marker is given only its AppCode and Data; its kind and its sort key follow from these. The
// first test fixes the table of kinds, the second asks a hand-built collection for markers and
// order keys, and the last looks up resources by code.
TEST(JpgSegments, KindsHaveTheirMarkersAndIdentifiers)
{
    const struct {
        TJpgAppType Kind;
        int Marker;
        // The size includes the closing zero bytes: "JFIF" has 4 letters and one zero, 5 in all,
        // while "Exif" has two zeros and comes to 6.
        int IdentifierSize;
        const char* Starts;
    } cases[] = {
        {jaJfifApp, 0xFFE0, 5, "JFIF"}, {jaJfxxApp, 0xFFE0, 5, "JFXX"}, {jaExifApp, 0xFFE1, 6, "Exif"},
        {jaXmpApp, 0xFFE1, 29, "http://ns.adobe.com/xap/1.0/"}, {jaIccApp, 0xFFE2, 12, "ICC_PROFILE"},
        {jaMetaApp, 0xFFE3, 6, "META"}, {jaPictureApp, 0xFFEC, 0, ""}, {jaDuckyApp, 0xFFEC, 6, "Ducky"},
        {jaIptcApp, 0xFFED, 14, "Photoshop 3.0"}, {jaAdobeApp, 0xFFEE, 0, ""}, {jaCommentApp, 0xFFFE, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JpgMarkerCode(c.Kind), c.Marker) << int(c.Kind);
        const QByteArray id = JpgMarkerIdentifier(c.Kind);
        EXPECT_EQ(id.size(), c.IdentifierSize) << int(c.Kind);
        EXPECT_TRUE(id.startsWith(c.Starts)) << int(c.Kind);
        // Kinds without an identifier are left out because back() must not be called on an empty
        // array.
        if (!id.isEmpty()) {
            EXPECT_EQ(id.back(), '\0') << int(c.Kind);
        }
    }
}

TEST(JpgSegments, OrderKeysAndFindMarker)
{
    TJpgMarkers markers;
    const auto add = [&markers](int code, const QByteArray& data) {
        TJpgMarker* m = markers.Add();
        m->AppCode = code;
        m->Data = data;
        return m;
    };
    TJpgMarker* dqt = add(0xFFDB, "tables");
    // The explicit lengths keep the zero bytes inside the data; without them the text would end at
    // the first one.
    TJpgMarker* xmp = add(0xFFE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    TJpgMarker* exif = add(0xFFE1, QByteArray("Exif\0\0II*\0", 10));
    TJpgMarker* exif2 = add(0xFFE1, QByteArray("Exif\0\0MM\0*", 10));
    TJpgMarker* jfif = add(0xFFE0, QByteArray("JFIF\0\x01\x02", 7));
    TJpgMarker* jfxx = add(0xFFE0, QByteArray("JFXX\0\x10", 6));
    TJpgMarker* iptc = add(0xFFED, QByteArray("Photoshop 3.0\0", 14));
    TJpgMarker* icc = add(0xFFE2, QByteArray("ICC_PROFILE\0\x01\x01", 14));
    TJpgMarker* app12 = add(0xFFEC, "Ducky");
    TJpgMarker* com = add(0xFFFE, "comment");
    TJpgMarker* adobe = add(0xFFEE, "Adobe");
    TJpgMarker* app3 = add(0xFFE3, "META");

    // The XMP marker was added earlier with the same code 0xFFE1, so the identifier decides, and
    // of the two Exif markers the first is returned.
    EXPECT_EQ(markers.FindMarker(jaExifApp), exif);
    EXPECT_EQ(markers.FindMarker(jaXmpApp), xmp);
    EXPECT_EQ(markers.FindMarker(jaJfxxApp), jfxx);
    EXPECT_EQ(markers.FindMarker(jaIptcApp), iptc);
    EXPECT_EQ(markers.FindMarker(jaPictureApp), nullptr);  // no identifier: never found
    EXPECT_EQ(markers.FindMarker(jaCommentApp), nullptr);
    EXPECT_EQ(markers.FindMarker(jaDuckyApp), nullptr);    // "Ducky" without its zero byte

    // ICC in APP2 gets 20 and APP3 gets 30, but IPTC in APP13 gets 12, which places it between the
    // first Exif segment at 10 and XMP at 15. A comment follows directly after Adobe, and the
    // table segment goes behind them all.
    const struct {
        TJpgMarker* Marker;
        int Key;
    } keys[] = {
        {jfif, 0}, {jfxx, 1}, {exif, 10}, {exif2, 15}, {xmp, 15}, {iptc, 12}, {icc, 20}, {app3, 30},
        {app12, 121}, {adobe, 140}, {com, 141}, {dqt, 10000},
    };
    for (const auto& k : keys) EXPECT_EQ(k.Marker->MarkerAppOrder(), k.Key) << std::hex << k.Marker->AppCode;
}

TEST(IPTCResources, FindResourceByCode)
{
    TIPTCResources resources;
    TIPTCResource* iptc = resources.Add();
    iptc->Code = 1028;
    TIPTCResource* xmp = resources.Add();
    xmp->Code = 1060;
    // A second 1028 at the end shows that the look-up returns the first match.
    resources.Add()->Code = 1028;
    EXPECT_EQ(resources.FindResource(1028), iptc);
    EXPECT_EQ(resources.FindResource(1060), xmp);
    EXPECT_EQ(resources.FindResource(1036), nullptr);
}

}  // namespace
}  // namespace brs
