// The font object of settings and the in-memory secret store.
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/Fonts.h"
#include "foundation/settings/SecretStore.h"

#include <gtest/gtest.h>

namespace brs {

// A size in points becomes a negative height in pixels, rounded from points * 96 / 72: 8 points
// give 10.67, so -11. Going back, 11 * 72 / 96 is 8.25 and rounds to 8 again, so these sizes
// survive the round trip.
TEST(Fonts, SizeAndHeightConvertAtNinetySixPixelsPerInch)
{
    const std::pair<int, int> cases[] = {{8, -11}, {10, -13}, {12, -16}, {72, -96}, {0, 0}};
    for (const auto& [points, height] : cases) {
        TFont font;
        font.SetSize(points);
        EXPECT_EQ(font.Height, height) << points;
        EXPECT_EQ(font.Size(), points) << points;
    }
}

TEST(Fonts, StreamsEverythingButTheSizeAndCopies)
{
    TFont font;
    font.Name = QStringLiteral("Arial");
    font.SetSize(10);
    font.Style = {fsBold, fsItalic};
    font.Color = clNavy;
    font.Charset = ANSI_CHARSET;
    QByteArray out;
    TWriter writer(out);
    writer.WriteProperties(font);
    // The names are searched for in the raw bytes. Size follows from Height, so storing Height is
    // enough; the pitch was never set here.
    EXPECT_FALSE(out.contains("Size"));
    EXPECT_FALSE(out.contains("Pitch"));
    EXPECT_TRUE(out.contains("Charset"));
    // WriteProperties leaves the list open, so the test appends the end mark at which
    // ReadProperties stops.
    out.append(char(vaNull));
    TFont read;
    TReader reader(out);
    reader.ReadProperties(read);
    EXPECT_EQ(read.Name, "Arial");
    EXPECT_EQ(read.Height, -13);
    EXPECT_EQ(read.Style, TFontStyles({fsBold, fsItalic}));
    EXPECT_EQ(read.Color, clNavy);
    EXPECT_EQ(read.Charset, ANSI_CHARSET);
    TFont copy;
    copy.Assign(&read);
    // The negative height -13 becomes a positive pixel size in the Qt font.
    EXPECT_EQ(copy.ToQFont().pixelSize(), 13);
    EXPECT_TRUE(copy.ToQFont().bold());
    EXPECT_TRUE(copy.ToQFont().italic());
}

TEST(SecretStore, TheMemoryStoreKeepsAndForgetsSecrets)
{
    auto store = std::make_shared<TMemorySecretStore>();
    InstallSecretStore(store);
    EXPECT_EQ(SecretStore(), store);
    EXPECT_FALSE(store->ReadSecret(QStringLiteral("k")).has_value());
    store->WriteSecret(QStringLiteral("k"), QStringLiteral("v\u00e9"));
    EXPECT_EQ(SecretStore()->ReadSecret(QStringLiteral("k")), QStringLiteral("v\u00e9"));
    // Writing a null string removes the entry, so the next read finds no value rather than an
    // empty one.
    store->WriteSecret(QStringLiteral("k"), QString());
    EXPECT_FALSE(store->ReadSecret(QStringLiteral("k")).has_value());
    // Installing null takes the test's store out of use; SecretStore() must still return a usable
    // store, a different one without this key.
    InstallSecretStore(nullptr);
    EXPECT_NE(SecretStore(), store);
    EXPECT_FALSE(SecretStore()->ReadSecret(QStringLiteral("k")).has_value());
}

}  // namespace brs
