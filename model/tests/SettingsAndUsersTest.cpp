// The settings objects of effects, and users with their rights.
#include "ImageModelSample.h"
#include "ModelTestSupport.h"

#include "foundation/base/Extended80.h"

#include <QDir>
#include <QFile>

namespace brs::test {

namespace {

using Settings = DataModelTest;

template <class T>
TOwnedPtr<T> Make()
{
    // The object is created without an owner, so the returned pointer alone frees it at the end of
    // the test's scope.
    return TOwnedPtr<T>(NewObject<T>(nullptr));
}

}  // namespace

// ---- TSaveSettings ----------------------------------------------------------------------------------------

TEST_F(Settings, SaveFileNameSetsTheOutputFormat)
{
    // A plain extension becomes the format in upper case, even an unknown one such as ".xyz". For
    // .PSD and .nef both the name and the format change to .JPG. A name holding a % placeholder,
    // or one without an extension, is stored as given and leaves the format alone; the dot in the
    // folder "/out.d" does not count as an extension.
    const struct {
        const char* FileName;
        const char* StoredName;
        const char* Format;
    } cases[] = {
        {"/out/a.tif", "/out/a.tif", ".TIF"},
        {"/out/a.Png", "/out/a.Png", ".PNG"},
        {"/out/layers.PSD", "/out/layers.JPG", ".JPG"},
        {"/out/raw.nef", "/out/raw.JPG", ".JPG"},
        {"/out/%FileName.psd", "/out/%FileName.psd", ".BMP"},
        {"/out/noextension", "/out/noextension", ".BMP"},
        {"/out.d/noextension", "/out.d/noextension", ".BMP"},
        {"/out/a.xyz", "/out/a.xyz", ".XYZ"},
    };
    for (const auto& c : cases) {
        auto s = Make<TSaveSettings>();
        // A known format set beforehand shows whether SetFileName changed it: the cases that
        // expect ".BMP" are those where it must not.
        s->OutputFormat = QStringLiteral(".BMP");
        s->SetFileName(QString::fromLatin1(c.FileName));
        EXPECT_EQ(s->FileName(), QString::fromLatin1(c.StoredName)) << c.FileName;
        EXPECT_EQ(s->OutputFormat, QString::fromLatin1(c.Format)) << c.FileName;
    }
}

// ---- TICSSettings -------------------------------------------------------------------------------------------

TEST_F(Settings, ProfilesNameTheSRGBFileOnlyWhenItExists)
{
    // This global is read while settings objects are constructed, so the order of assignments and
    // Make calls decides what each object sees. It is put back for the tests that follow.
    const QString saved = sRGBICMFile;
    sRGBICMFile = QStringLiteral("/nowhere/sRGB.icc");
    auto missing = Make<TICSSettings>();
    EXPECT_TRUE(missing->SourceICSFile.isEmpty());
    EXPECT_TRUE(missing->TargetICSFile.isEmpty());
    auto raw = Make<TRawSettings>();
    // Unlike plain profile settings, the RAW settings take the source profile's name without
    // looking for the file. Their target stays empty.
    EXPECT_EQ(raw->ICMSettings()->SourceICSFile, "/nowhere/sRGB.icc");
    EXPECT_TRUE(raw->ICMSettings()->TargetICSFile.isEmpty());
    sRGBICMFile = saved;
    auto present = Make<TICSSettings>();
    EXPECT_EQ(present->SourceICSFile, saved);
    EXPECT_EQ(present->TargetICSFile, saved);
    // The last two expectations depend on the profile really being on disk; this line tells a
    // missing test file apart from a wrong default.
    EXPECT_TRUE(QFileInfo(saved).isFile());
}

// ---- TResizeSettings ----------------------------------------------------------------------------------------

TEST_F(Settings, ConvertBetweenUnits)
{
    // Resolution is in pixels per inch, with 2.54 cm to the inch. So 300 pixels at 254 are 300 /
    // 254 * 2.54 = 3 cm. Equal units must return the value as it came, whatever the resolution.
    const struct {
        TSizeUnit From, To;
        double Value, Resolution, Result;
    } cases[] = {
        {suCm, suInch, 2.54, 200, 1},       {suPixel, suInch, 300, 300, 1},   {suPixel, suPixel, 123.4, 300, 123.4},
        {suInch, suInch, 7, 300, 7},        {suCm, suCm, 7, 300, 7},          {suInch, suCm, 2, 300, 5.08},
        {suInch, suPixel, 2, 300, 600},     {suCm, suPixel, 2.54, 300, 300},  {suPixel, suCm, 300, 254, 3},
    };
    for (const auto& c : cases) {
        auto r = Make<TResizeSettings>();
        r->Resolution = c.Resolution;
        // Steps through inches may leave a rounding error in the last digits, so the results are
        // compared with a tiny tolerance.
        EXPECT_NEAR(r->Convert(c.From, c.To, c.Value), c.Result, 1e-12) << c.From << "->" << c.To << " " << c.Value;
    }
}

TEST_F(Settings, DisplayValuesAndReset)
{
    auto r = Make<TResizeSettings>();
    r->WidthDisplayUnit = suCm;
    EXPECT_DOUBLE_EQ(r->WidthDisplayValue(), 8.128);  // 640 px at 200 ppi
    r->HeightDisplayUnit = suInch;
    // The default height of 480 pixels at 200 per inch gives 2.4 inches.
    EXPECT_DOUBLE_EQ(r->HeightDisplayValue(), 2.4);
    r->Height = 333;
    r->Resolution = 1000;
    // 333 / 1000 fits three decimals exactly, so rounding to thousandths must leave it alone.
    EXPECT_DOUBLE_EQ(r->HeightDisplayValue(), 0.333);
    r->Height = 1;
    r->Resolution = 2000;  // 0.0005 inch: the tie goes to the even thousandth
    EXPECT_DOUBLE_EQ(r->HeightDisplayValue(), 0.0);
    // 118.11 pixels per inch divided by 2.54 are 46.5 per centimetre. A resolution is divided
    // where a length would be multiplied.
    r->Resolution = 118.11;
    r->ResolutionDisplayUnit = suCm;
    EXPECT_NEAR(r->ResolutionDisplayValue(), 46.5, 1e-9);  // pixels per cm
    // Reset hands back the object itself, not a new one.
    EXPECT_EQ(r->Reset(), r.get());
    auto fresh = Make<TResizeSettings>();
    // The GUID is part of the written form. Once it is made equal, the comparison covers the
    // remaining stored properties, including the units and sizes changed above.
    fresh->SetGUID(r->GUID());
    EXPECT_EQ(Written(*r), Written(*fresh));
}

TEST_F(Settings, InitializeFromImage)
{
    // With Proportional set, 1600 x 1200 gives 1600 for both sides, a square to fit into; without
    // it both sides are taken over. The EXIF resolution counts when the bitmap says 96 but not
    // when it says 300. "3OO" is spelled with letters, so it is no number and 96 stays. Without a
    // bitmap the defaults of 640 x 480 at 200 remain, even if EXIF offers 180.
    const struct {
        const char* Case;
        int Width, Height, Dpi;  // Width 0: no bitmap
        bool Proportional;
        const char* ExifResolution;
        const char* ExifUnit;
        int ExpectWidth, ExpectHeight;
        double ExpectResolution;
        TSizeUnit ExpectUnit;
    } cases[] = {
        {"proportional", 1600, 1200, 96, true, "", "", 1600, 1600, 96, suInch},
        {"free", 1600, 1200, 96, false, "", "", 1600, 1200, 96, suInch},
        {"EXIF resolution", 40, 30, 96, true, "300", "Centimeter", 40, 40, 300, suCm},
        {"EXIF resolution no number", 40, 30, 96, true, "3OO", "inches", 40, 40, 96, suInch},
        {"own resolution wins", 40, 30, 300, false, "72", "centimeter", 40, 30, 300, suInch},
        {"no bitmap", 0, 0, 96, true, "", "", 640, 480, 200, suInch},
        {"no bitmap, EXIF unread", 0, 0, 96, true, "180", "", 640, 480, 200, suInch},
    };
    for (const auto& c : cases) {
        // The hook takes the place of reading EXIF data from a file: it answers the two resolution
        // tags from the current case and gives an empty text for other tags.
        ImageItemHooks().ExifValue = [&](TImageItem&, const QString& Tag) {
            return QString::fromLatin1(Tag == "XResolution" ? c.ExifResolution : Tag == "ResolutionUnit" ? c.ExifUnit : "");
        };
        auto item = Make<TImageItem>();
        // NewImage is skipped for width 0, which leaves the item without a bitmap and tests the
        // path that keeps the defaults.
        if (c.Width) {
            item->Graphic()->NewImage(c.Width, c.Height, ifGray256, nullptr, 0, 0);
            item->Graphic()->SetXDotsPerInch(uint16_t(c.Dpi));
        }
        auto r = Make<TResizeSettings>();
        r->Proportional = c.Proportional;
        r->InitializeFromImage(item.get());
        EXPECT_EQ(r->Width, c.ExpectWidth) << c.Case;
        EXPECT_EQ(r->Height, c.ExpectHeight) << c.Case;
        EXPECT_DOUBLE_EQ(r->Resolution, c.ExpectResolution) << c.Case;
        EXPECT_EQ(r->ResolutionDisplayUnit, c.ExpectUnit) << c.Case;
        // The pixel format follows the bitmap, here 256 grays, and falls back to true color when
        // there is none.
        EXPECT_EQ(r->Format, c.Width ? ifGray256 : ifTrueColor) << c.Case;
    }
}

// ---- TRenameSettings and TRedateSettings ----------------------------------------------------------------------

TEST_F(Settings, NumberOffsetIsAtLeastOneAndAssignCopiesTheCache)
{
    // Zero and negative offsets read back as 1, while 1 and above are kept.
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}};
    for (const auto& [written, read] : cases) {
        auto r = Make<TRenameSettings>();
        r->SetNumberOffset(written);
        EXPECT_EQ(r->NumberOffset(), read) << written;
    }
    auto a = Make<TRenameSettings>();
    // The cache is not part of the written form, as the last check shows. A copy made from the
    // stored properties alone would therefore lose it, so Assign has to carry it over separately.
    a->CacheVars()->SetList({QStringLiteral("%Date=2006")});
    a->Mask = QStringLiteral("%Date");
    auto b = Make<TRenameSettings>();
    b->Assign(a.get());
    EXPECT_EQ(b->CacheVars()->List(), a->CacheVars()->List());
    EXPECT_EQ(b->Mask, "%Date");
    EXPECT_FALSE(Written(*a).contains("CacheVars"));
}

TEST_F(Settings, RedateDefaultsComeFromTheClock)
{
    const TDateTime day = EncodeDate(2006, 3, 6);
    // The clock must be replaced before the settings are made, because their defaults are taken
    // from it at construction.
    SetModelClock([&] { return day + EncodeTime(14, 30, 0, 0); });
    auto r = Make<TRedateSettings>();
    EXPECT_EQ(r->FileDate, day);
    // The time of day is the fraction of a day, 14.5 / 24. Splitting it from a date of several ten
    // thousand days costs some digits, hence the tolerance.
    EXPECT_NEAR(r->FileTime, EncodeTime(14, 30, 0, 0), 1e-9);
    EXPECT_EQ(r->ExifDateTime, day + EncodeTime(14, 30, 0, 0));
    EXPECT_EQ(r->ExifChangeStyle, csShifted);
}

// ---- Stored forms ---------------------------------------------------------------------------------------------

TEST_F(Settings, DefaultRawSettingsWriteTheDeclaredProperties)
{
    const QString saved = sRGBICMFile;
    sRGBICMFile = QStringLiteral("/icc/sRGB.icc");  // absent: only the RAW settings name it
    auto raw = Make<TRawSettings>();
    // The name was copied during construction, so the global can go back at once without affecting
    // what is written below.
    sRGBICMFile = saved;
    // Fixed GUIDs for the settings, the profile settings and the three color items make the
    // expected bytes predictable.
    raw->SetGUID(QStringLiteral("R"));
    raw->ICMSettings()->SetGUID(QStringLiteral("I"));
    const char* ids[] = {"c1", "c2", "c3"};
    for (int i = 0; i < 3; ++i) raw->ColorBalance()->Items(i)->SetGUID(QString::fromLatin1(ids[i]));
    // The value 1.0 as a ten-byte extended, low byte first: eight bytes of mantissa with just the
    // top bit set, then the exponent word $3FFF.
    const std::initializer_list<int> one = {vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    TBytes e;
    e.Identity("", "R");
    // Gamma is a single, so widening it leaves the low five mantissa bytes zero. Written from a
    // double or extended 0.7, those bytes would differ.
    e.Name("Gamma").Raw({vaExtended, 0, 0, 0, 0, 0, 0x33, 0x33, 0xB3, 0xFE, 0x3F});  // the single $3F333333
    for (const char* name : {"Brightness", "RedScale", "GreenScale", "BlueScale"}) e.Name(name).Raw(one);
    e.Identity("ICMSettings.", "I").Name("ICMSettings.SourceICSFile").Str("/icc/sRGB.icc");
    // After vaCollection, vaList opens an item and vaNull ends its properties. The pairs below
    // therefore close one item and open the next, and the final two vaNull end the third item and
    // then the collection.
    e.Name("ColorBalance").Raw({vaCollection, vaList});
    // The first item shows no Color because it holds the default one; the other two must name
    // theirs.
    e.Identity("", "c1", "omInserted").Raw({vaNull, vaList});
    e.Identity("", "c2", "omInserted").Name("Color").Ident("alcGreen").Raw({vaNull, vaList});
    e.Identity("", "c3", "omInserted").Name("Color").Ident("alcBlue").Raw({vaNull, vaNull});
    // An empty collection is still written, as its opening byte followed directly by the end mark.
    e.Name("LevelsColors").Raw({vaCollection, vaNull});
    // Comparing as spaced hex text lets a failure show which byte differs.
    EXPECT_EQ(Written(*raw).toHex(' ').toStdString(), e.Data.toHex(' ').toStdString());
}

TEST_F(Settings, EverySettingsClassUsersAndOptionsReadBackFromAModelFile)
{
    const QString file = Scratch.filePath(QStringLiteral("settings.brs"));
    // Both stored forms go through the same file name, so the second round also shows that saving
    // replaces the former content.
    for (const bool compressed : {false, true}) {
        TOwnedPtr<sample::TImageRecordModel> saved(NewObject<sample::TImageRecordModel>());
        sample::FillSettings(*saved);
        saved->Save(file, compressed);
        TOwnedPtr<sample::TImageRecordModel> loaded(NewObject<sample::TImageRecordModel>());
        loaded->Load(file, compressed);
        const std::pair<TPersistent*, TPersistent*> parts[] = {
            {saved->SaveSettings(), loaded->SaveSettings()},     {saved->Resize(), loaded->Resize()},
            {saved->Rename(), loaded->Rename()}, {saved->Redate(), loaded->Redate()},
            {saved->Raw(), loaded->Raw()},       {saved->Users(), loaded->Users()},
            {saved->GetOptions(), loaded->GetOptions()}};
        // Comparing written forms covers the stored properties without naming them, but it cannot
        // notice a property that is missing from both sides. The direct checks below guard against
        // that for chosen values.
        for (const auto& [a, b] : parts)
            EXPECT_EQ(Written(*b).toHex(' '), Written(*a).toHex(' ')) << a->ClassName().toStdString();
        ASSERT_EQ(loaded->Users()->Count(), 2);
        EXPECT_TRUE(loaded->Users()->Items(0)->IsAdmin());
        // Levels that differ between the rights sets, 200 for images and 0 for users, would show
        // up if the sets were mixed or shared on loading.
        EXPECT_EQ(loaded->Users()->Items(1)->Authorization()->Image()->Level(), 200);
        EXPECT_TRUE(loaded->Users()->Items(1)->Authorization()->Image()->Write());
        EXPECT_EQ(loaded->Users()->Items(1)->Authorization()->User()->Level(), 0);
        // Three thousand million is above 2147483647, so the size must stay unsigned when written
        // and read.
        EXPECT_EQ(loaded->SaveSettings()->JPGMaxFileSize, 3000000000u);
        // An exact comparison is right here: a single widened to extended and narrowed again keeps
        // its value.
        EXPECT_EQ(loaded->Raw()->Gamma, 0.45f);
        EXPECT_EQ(loaded->Raw()->ColorBalance()->FindColor(alcGreen)->FLevel, -20);
        EXPECT_EQ(loaded->Rename()->NumberOffset(), 100);
    }
    // RAW settings can also be stored alone, in a small model of their own. This round trip uses
    // the uncompressed form.
    TOwnedPtr<TRawSettingsModel> sideFile(NewObject<TRawSettingsModel>());
    sideFile->Settings()->HalfSize = true;
    sideFile->Save(file, false);
    TOwnedPtr<TRawSettingsModel> read(NewObject<TRawSettingsModel>());
    read->Load(file, false);
    EXPECT_TRUE(read->Settings()->HalfSize);
}

// ---- Users and rights ---------------------------------------------------------------------------------------------

TEST_F(Settings, LevelsAndFlags)
{
    // A level is cut down to a whole hundred and held between 0 and 400: 399 reads 300 and 1000
    // reads 400. Rights build on each other, with read from 100, write from 200, delete from 300
    // and owner at 400.
    const struct {
        int Written, Read;
        bool R, W, D, O;
    } cases[] = {
        {99, 0, false, false, false, false},     {-7, 0, false, false, false, false},
        {100, 100, true, false, false, false},   {199, 100, true, false, false, false},
        {250, 200, true, true, false, false},    {300, 300, true, true, true, false},
        {399, 300, true, true, true, false},     {400, 400, true, true, true, true},
        {1000, 400, true, true, true, true},
    };
    for (const auto& c : cases) {
        auto a = Make<TAuthorizationItem>();
        a->SetLevel(c.Written);
        EXPECT_EQ(a->Level(), c.Read) << c.Written;
        EXPECT_EQ(a->Read(), c.R) << c.Written;
        EXPECT_EQ(a->Write(), c.W) << c.Written;
        EXPECT_EQ(a->Delete(), c.D) << c.Written;
        EXPECT_EQ(a->Owner(), c.O) << c.Written;
    }
    auto fresh = Make<TAuthorizationItem>();
    // New rights start at level 100, which allows reading and nothing more.
    EXPECT_EQ(fresh->Level(), 100);
    EXPECT_TRUE(fresh->Read());
    EXPECT_FALSE(fresh->Write());
    fresh->AllowAll();
    EXPECT_EQ(fresh->Level(), 400);
    EXPECT_TRUE(fresh->Read() && fresh->Write() && fresh->Delete() && fresh->Owner());
    auto rights = Make<TUserAuthorization>();
    rights->AllowAll();
    // One AllowAll on the user's rights must reach the three sets for catalog, users and images.
    for (TAuthorizationItem* set : {rights->Catalog(), rights->User(), rights->Image()}) EXPECT_EQ(set->Level(), 400);
    // The rights as a one-byte set (bit 0 owner, 1 read, 2 write, 3 delete): each right as its bit says.
    const struct {
        uint8_t Bits;
        int Level;
        bool R, W, D, O;
    } sets[] = {
        {0, 0, false, false, false, false},  {6, 200, true, true, false, false},  {8, 300, false, false, true, false},
        {1, 400, false, false, false, true}, {15, 400, true, true, true, true},
    };
    for (const auto& c : sets) {
        auto a = Make<TAuthorizationItem>();
        // Given as bits, the rights need not build on each other: 8 allows deleting without
        // reading. The level then follows the highest right present, so 8 gives 300 and the owner
        // bit alone gives 400, yet the flags must not be filled up from that level.
        a->SetAuthorizations(c.Bits);
        EXPECT_EQ(a->Authorizations(), c.Bits);
        EXPECT_EQ(a->Read(), c.R) << int(c.Bits);
        EXPECT_EQ(a->Write(), c.W) << int(c.Bits);
        EXPECT_EQ(a->Delete(), c.D) << int(c.Bits);
        EXPECT_EQ(a->Owner(), c.O) << int(c.Bits);
        EXPECT_EQ(a->Level(), c.Level) << int(c.Bits);
    }
    auto levelled = Make<TAuthorizationItem>();
    levelled->SetLevel(300);
    // Level 300 sets read, write and delete: 2 + 4 + 8 = 14, with the owner bit clear.
    EXPECT_EQ(levelled->Authorizations(), 14);
}

TEST_F(Settings, UserPasswordsAreKeptAsSaltedHashesOnly)
{
    auto user = Make<TkvUser>();
    user->UserName = QStringLiteral("ann");
    EXPECT_TRUE(user->CheckPassword(QString())) << "no password yet";
    user->SetPassword(QStringLiteral("h\u00fcgel-7"));
    EXPECT_TRUE(user->UserPassword().startsWith(QLatin1String("$argon2id$"))) << user->UserPassword().toStdString();
    // Just the plain ASCII end of the password is searched for, so the check does not depend on
    // how the umlaut would be encoded.
    EXPECT_FALSE(user->UserPassword().contains(QLatin1String("gel-7")));
    EXPECT_TRUE(user->CheckPassword(QStringLiteral("h\u00fcgel-7")));
    // The wrong ones are empty, lack the umlaut, lack the last character, or differ in case. The
    // bytes are UTF-8, and the escape ends at the "g" because that is no hexadecimal digit.
    for (const char* wrong : {"", "hugel-7", "h\xc3\xbcgel-", "H\xc3\xbcgel-7"})
        EXPECT_FALSE(user->CheckPassword(QString::fromUtf8(wrong))) << wrong;
    // Salted: the same password hashes differently for another user.
    auto other = Make<TkvUser>();
    other->SetPassword(QStringLiteral("h\u00fcgel-7"));
    // Without a salt equal passwords would give equal texts, so this comparison would fail.
    EXPECT_NE(other->UserPassword(), user->UserPassword());

    // A clear-text password in a stored model becomes its hash as it is read; the clear text is not written.
    TBytes stored;
    // The stream is built by hand because writing a user would already give the hash. The closing
    // vaNull ends the property list for the reader.
    stored.Name("UserName").Str("bob").Name("UserPassword").Str("letmein").Raw({vaNull});
    auto read = Make<TkvUser>();
    TReader reader(stored.Data);
    reader.ReadProperties(*read);
    EXPECT_TRUE(read->UserPassword().startsWith(QLatin1String("$argon2id$")));
    EXPECT_TRUE(read->CheckPassword(QStringLiteral("letmein")));
    EXPECT_FALSE(Written(*read).contains("letmein"));
    // A stored hash is kept as it is.
    const QString hash = read->UserPassword();
    auto again = Make<TkvUser>();
    // SetUserPassword takes the stored form, while SetPassword takes the clear text. Hashing a
    // hash again would make the password check below fail.
    again->SetUserPassword(hash);
    EXPECT_EQ(again->UserPassword(), hash);
    EXPECT_TRUE(again->CheckPassword(QStringLiteral("letmein")));
}

TEST_F(Settings, TheCurrentUserIsTheBuiltInAdministrator)
{
    ASSERT_NE(CurrentUser(), nullptr);
    EXPECT_TRUE(CurrentUser()->IsAdmin());
    EXPECT_EQ(CurrentUser()->UserName, "Admin");
    EXPECT_EQ(CurrentUser()->FullUserName, "Administrator");
    EXPECT_TRUE(CurrentUser()->UserPassword().isEmpty());
    // The built-in user has the same catalog level as new rights, so IsAdmin cannot depend on a
    // raised level.
    EXPECT_EQ(CurrentUser()->Authorization()->Catalog()->Level(), 100);
    auto other = Make<TkvUser>();
    EXPECT_FALSE(other->IsAdmin());
    // The GUID is compared with its exact case: the lower-case form does not make a user the
    // administrator.
    other->SetGUID(AdministratorGUID.toLower());
    EXPECT_FALSE(other->IsAdmin());
    other->SetDefaultShare(QStringLiteral("/srv/share"));
    EXPECT_EQ(other->DefaultShare(), "/srv/share");
    FinalizeDataModel();
    EXPECT_EQ(CurrentUser(), nullptr);
    // The current user is shared by the whole program, so it is created again after the check that
    // finalizing removes it.
    InitializeDataModel();
}

}  // namespace brs::test
