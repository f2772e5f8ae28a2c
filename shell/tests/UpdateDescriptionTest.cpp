// The update description: what is read from it, what makes it fail, the version comparison and the
// description's address. The bytes are written out here as a server would publish them.
#include "shell/uUpdateDescription.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Checks, from tables and without any server, the three functions behind an update check:
// ParseUpdateDescription, CompareVersions and UpdateDescriptionUrl. The parser gives either a
// version with its page or no value and one of four reasons. It is lenient about blanks, letter
// case of names, comments and line ends, but strict about the values. The other two report bad
// input through their result: versions that cannot be read compare as equal, and an unusable base
// address gives an empty URL.
TEST(UpdateDescription, ReadsTheThreeKeysWithEitherLineEnd)
{
    // The second row also shows that a single number is a full version. In the third, the version
    // under [other] and the page under [more] must not count, although their keys have the right
    // names.
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Version;
        const char* Page;
    } cases[] = {
        {"CR LF", "[update]\r\nsignature=Brisval-Update-1\r\nversion=1.4.0\r\npage=https://example.org/get\r\n", "1.4.0",
         "https://example.org/get"},
        {"LF, no final line end", "[update]\nsignature=Brisval-Update-1\nversion=2\npage=https://example.org/get", "2",
         "https://example.org/get"},
        {"blanks, case, comments and other sections",
         "; published 2026-12-01\n[other]\nversion=9.9\n\n[ Update ]\n  Signature = Brisval-Update-1  \n# note\n"
         "VERSION=1.3.0.17\nPage = https://example.org/a?b=c\n[more]\npage=x\n",
         "1.3.0.17", "https://example.org/a?b=c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The string already holds text when the parser is called; success is judged by the
        // returned value, not by an empty error.
        QString error = QStringLiteral("stale");
        const auto description = ParseUpdateDescription(c.Bytes, &error);
        ASSERT_TRUE(description.has_value()) << error.toStdString();
        EXPECT_EQ(description->Version, QLatin1String(c.Version));
        EXPECT_EQ(description->Page, QUrl(QLatin1String(c.Page)));
    }
}

TEST(UpdateDescription, AnythingElseFailsWithItsReason)
{
    // These are the exact texts the user gets to read in the status line and the message, so a
    // change of wording has to be made here too.
    const char* const foreign = "The update description does not belong to this program.";
    const char* const version = "The update description holds no valid version.";
    const char* const page = "The update description holds no valid download page.";
    const char* const damaged = "The update description is damaged.";
    // Keys outside [update] do not count, so a file without the section fails like one with a
    // foreign signature. The signature's value is compared with its case, unlike the key names.
    // Four numbers are the most a version may have, and 1234567890 is refused although it would
    // fit a 32-bit int. A repeated key is damage; neither of its values wins.
    const struct {
        const char* Name;
        // The binary row passes its length, 3 + 8 + 1 = 12, because the text starts with a zero
        // byte, where a plain C string would end.
        QByteArray Bytes;
        const char* Error;
    } cases[] = {
        {"empty", "", foreign},
        {"no section", "signature=Brisval-Update-1\nversion=1.4\npage=https://example.org/\n", foreign},
        {"other signature", "[update]\nsignature=Brisval-Update-2\nversion=1.4\npage=https://example.org/\n", foreign},
        {"signature in other case", "[update]\nsignature=brisval-update-1\nversion=1.4\npage=https://example.org/\n", foreign},
        {"no version", "[update]\nsignature=Brisval-Update-1\npage=https://example.org/\n", version},
        {"version with letters", "[update]\nsignature=Brisval-Update-1\nversion=1.4.0-beta\npage=https://example.org/\n", version},
        {"five numbers", "[update]\nsignature=Brisval-Update-1\nversion=1.2.3.4.5\npage=https://example.org/\n", version},
        {"ten digits", "[update]\nsignature=Brisval-Update-1\nversion=1234567890\npage=https://example.org/\n", version},
        {"empty number", "[update]\nsignature=Brisval-Update-1\nversion=1..2\npage=https://example.org/\n", version},
        {"plain http page", "[update]\nsignature=Brisval-Update-1\nversion=1.4\npage=http://example.org/\n", page},
        {"page without host", "[update]\nsignature=Brisval-Update-1\nversion=1.4\npage=https:///x\n", page},
        {"script page", "[update]\nsignature=Brisval-Update-1\nversion=1.4\npage=javascript:alert(1)\n", page},
        {"no page", "[update]\nsignature=Brisval-Update-1\nversion=1.4\n", page},
        {"key twice", "[update]\nsignature=Brisval-Update-1\nversion=1.4\nversion=9.0\npage=https://example.org/\n", damaged},
        {"line without =", "[update]\nsignature=Brisval-Update-1\nversion 1.4\npage=https://example.org/\n", damaged},
        {"open section", "[update\nsignature=Brisval-Update-1\nversion=1.4\npage=https://example.org/\n", damaged},
        {"binary", QByteArray("\x00\xff\xfe[update]\n", 12), damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        EXPECT_FALSE(ParseUpdateDescription(c.Bytes, &error).has_value());
        EXPECT_EQ(error, QLatin1String(c.Error));
    }
}

TEST(UpdateDescription, VersionsCompareNumberByNumber)
{
    // Parts are compared as numbers, so 1.10 is above 1.9 and 010 counts as 10. Missing parts
    // count as 0, which makes 1.3 equal to 1.3.0.0. If either side is no version, as with 1.x or
    // the empty text, the result is 0, so it never passes for a newer one.
    const struct {
        const char* A;
        const char* B;
        int Sign;
    } cases[] = {
        {"1.4.0", "1.3.0", 1}, {"1.3.0", "1.3.0", 0}, {"1.2.9", "1.3.0", -1}, {"1.10", "1.9", 1},
        {"1.3", "1.3.0.0", 0}, {"1.3.0.1", "1.3", 1},  {"2", "1.99.99", 1},   {"010", "9", 1},
        {"1.x", "1.0", 0},     {"", "1.0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " against " + c.B);
        const int result = CompareVersions(QLatin1String(c.A), QLatin1String(c.B));
        // Only the sign of the result matters: the expression turns 5 into 1 - 0 = 1 and -5 into 0
        // - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.Sign);
    }
}

TEST(UpdateDescription, AddressOfTheRunningVersion)
{
    // Slashes at the end of the base are dropped, while its port and folder stay. Another scheme,
    // a missing scheme, a query, or an empty base or version gives no address.
    const struct {
        const char* Base;
        const char* Version;
        const char* Url;  // "": none
    } cases[] = {
        {"https://updates.example.org", "1.3.0", "https://updates.example.org/Update/UpdateInfo1_3_0.INF"},
        {"https://updates.example.org/", "2.3.0.17", "https://updates.example.org/Update/UpdateInfo2_3_0_17.INF"},
        {"https://example.org:8443/brisval//", "1.3.0", "https://example.org:8443/brisval/Update/UpdateInfo1_3_0.INF"},
        {"HTTPS://example.org", "1.3.0", "https://example.org/Update/UpdateInfo1_3_0.INF"},
        {"http://example.org", "1.3.0", ""},
        {"ftp://example.org", "1.3.0", ""},
        {"example.org", "1.3.0", ""},
        {"https://example.org/?q=1", "1.3.0", ""},
        {"", "1.3.0", ""},
        {"https://example.org", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Base);
        // An empty QUrl turns into an empty string, so one comparison covers both the built
        // addresses and the refused ones.
        EXPECT_EQ(UpdateDescriptionUrl(QLatin1String(c.Base), QLatin1String(c.Version)).toString(), QLatin1String(c.Url));
    }
}

}  // namespace
}  // namespace brs
