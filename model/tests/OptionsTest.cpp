// The program options: defaults, the derived colours, the read-ahead default, masks, the SMTP password in
// the secret store, and the stored form.
#include "ModelTestSupport.h"

#include "foundation/base/CodePage.h"
#include "foundation/helpers/PublicFunctions.h"
#include "foundation/settings/SecretStore.h"
#include "foundation/helpers/omPublic_Color.h"

namespace brs::test {

namespace {

// The options with a memory probe, a fresh in-memory secret store and a fixed list of extensions.
class Options : public DataModelTest {
protected:
    // The probe reports 1 GiB, above the 384 MB limit, so read-ahead is on unless a test sets its
    // own probe. The fixture keeps its share of the store, so tests can look into it directly.
    void SetUp() override
    {
        DataModelTest::SetUp();
        SetPhysicalMemoryProbe([] { return uint64_t(1) << 30; });
        InstallSecretStore(Store);
    }
    // The hooks are global to the process, so each is cleared before the base class finishes, or
    // it would leak into the next test. The macro expander is cleared here too because the
    // ParseMask test installs one.
    void TearDown() override
    {
        InstallSecretStore(nullptr);
        SetPhysicalMemoryProbe({});
        SetOptionsMacroExpander({});
        DataModelTest::TearDown();
    }
    // Made without an owner, so the returned pointer is what frees it. Defaults are computed
    // during this call: set probes and global lists before it.
    static TOwnedPtr<TOptions> Make() { return TOwnedPtr<TOptions>(NewObject<TOptions>(nullptr)); }
    std::shared_ptr<TMemorySecretStore> Store = std::make_shared<TMemorySecretStore>();
};

// A store that is out of order.
class TBrokenStore : public ISecretStore {
public:
    std::optional<QString> ReadSecret(const QString&) override { throw ESecretStoreError(QStringLiteral("locked")); }
    void WriteSecret(const QString&, const QString&) override { throw ESecretStoreError(QStringLiteral("locked")); }
};

// A model holding options.
class TOptionsHolder : public TXOMModel {
    BRS_CLASS(TOptionsHolder, TXOMModel)
public:
    explicit TOptionsHolder(TComponent* Owner = nullptr) : TXOMModel(Owner) {}
    // The options have no owner component, so the holder must free them itself.
    ~TOptionsHolder() override { Free(FOptions); }
    TOptions* GetOptions() const { return FOptions; }
    // Copies the values and keeps the holder's own object, so pointers from GetOptions stay valid
    // and the caller still owns Value.
    void SetOptions(TOptions* Value) { FOptions->Assign(Value); }

private:
    TOptions* FOptions = NewObject<TOptions>(nullptr);
};

}  // namespace

// Publishing the property is what lets Save, Load, AsString and AsXML reach the options through
// the model.
BRS_PUBLISHED(TOptionsHolder,
    prop("Options", &Self::GetOptions, &Self::SetOptions))

TEST_F(Options, ReadAheadNeedsMoreThan384MB)
{
    // 402653184 is 384 * 1024 * 1024 and still gives false; one byte more gives true. The largest
    // 64-bit value would expose a signed or narrowed comparison.
    const std::pair<uint64_t, bool> cases[] = {
        {0, false}, {402653184, false}, {402653185, true}, {uint64_t(385) << 20, true}, {~uint64_t(0), true}};
    for (const auto& [memory, readAhead] : cases) {
        // Set before Make(), since the default is decided at construction. The init-capture copies
        // the value because a structured binding cannot be captured by name in C++17.
        SetPhysicalMemoryProbe([m = memory] { return m; });
        EXPECT_EQ(Make()->UseReadAhead, readAhead) << memory;
    }
    // Without a probe the function has to find a real, non-zero amount by itself.
    SetPhysicalMemoryProbe({});
    EXPECT_GT(PhysicalMemory(), 0u);
}

TEST_F(Options, ParseMaskDropsEveryTrailingLineBreak)
{
    // Only whole CR LF pairs at the end go, however many there are. A lone CR or LF stays:
    // "mixed\n\r\n" loses its final pair and keeps the "\n" before it.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},       {"two\r\n\r\n", "two"},         {"inner\r\nline\r\n", "inner\r\nline"},
        {"lf only\n", "lf only\n"}, {"cr only\r", "cr only\r"},     {"\r\n", ""},
        {"", ""},                  {"mixed\n\r\n", "mixed\n"},
    };
    auto options = Make();
    for (const auto& [text, result] : cases) EXPECT_EQ(options->ParseMask(QString::fromLatin1(text)), result) << text;
    // replace() changes the string in place, so the expander works on a copy of its const
    // argument.
    SetOptionsMacroExpander([](TOptions& o, const QString& t) { return QString(t).replace("%Name", o.PersonalName); });
    options->PersonalName = QStringLiteral("Ann");
    EXPECT_EQ(options->ParseMask(QStringLiteral("by %Name\r\n\r\n")), "by Ann");
}

TEST_F(Options, DerivedColoursAreComputedOnceAtConstruction)
{
    auto options = Make();
    // The colours form a chain: highlight from the window colour, text colour from the highlight
    // by the same step, border as the highlight's inverse.
    const TColor highlight = GetMatchingColors(clWindow)[3];
    EXPECT_EQ(options->ThumbHighlightColor, highlight);
    EXPECT_EQ(options->ThumbHighlightTextColor, GetMatchingColors(highlight)[3]);
    EXPECT_EQ(options->ThumbBorderColor, ColorInvert(highlight));
    // Changing a colour afterwards must not recompute the derived ones, which by then are ordinary
    // values a user may have set.
    options->CollectionBackColor = clRed;
    EXPECT_EQ(options->ThumbHighlightColor, highlight);
}

TEST_F(Options, DefaultsOfListsFontAndSettings)
{
    auto options = Make();
    EXPECT_EQ(options->CatalogAutoExifList()->List(), QStringList({"Model", "ISOSpeedRatings"}));
    EXPECT_EQ(options->CatalogAutoIPTCList()->List(), QStringList({"City"}));
    EXPECT_EQ(options->CatalogAutoExtList()->List(), SupportedExtentions);
    EXPECT_EQ(options->SlideShowCaptionsFont()->Name, "Arial");
    EXPECT_EQ(options->SlideShowCaptionsFont()->Size(), 10);
    EXPECT_EQ(options->SlideShowCaptionsFont()->Color, clWhite);
    EXPECT_EQ(options->SlideShowCaptionsFont()->Style, TFontStyles({fsBold}));
    EXPECT_EQ(options->TempLoc, QDir::tempPath());
    EXPECT_EQ(options->SaveAsFileMask,
              "%FilePath\\Edited\\%FileName (#system:yyyy-#system:mm-#system:dd).%FileExtension");
    EXPECT_EQ(options->ICSMonitorSettings()->Precalculation, pcNormal);
}

TEST_F(Options, AssignCopiesNewCatalogLocationWhichStreamingDoesNotKeep)
{
    auto a = Make();
    a->NewCatalogLocation = true;
    a->ThumbSize = 200;
    auto b = Make();
    // Assign carries the flag over, while the text round trip below loses it: the object read back
    // keeps its construction default.
    b->Assign(a.get());
    EXPECT_TRUE(b->NewCatalogLocation);
    EXPECT_EQ(b->ThumbSize, 200);
    TOwnedPtr<TOptionsHolder> model(NewObject<TOptionsHolder>());
    model->GetOptions()->NewCatalogLocation = true;
    TOwnedPtr<TOptionsHolder> read(NewObject<TOptionsHolder>());
    read->FromString(model->AsString());
    EXPECT_FALSE(read->GetOptions()->NewCatalogLocation);
}

// ---- The SMTP password ----------------------------------------------------------------------------------------

TEST_F(Options, TheSMTPPasswordLivesInTheSecretStoreOnly)
{
    const QString password = QStringLiteral("s3cr\u00e9t-pass");
    TOwnedPtr<TOptionsHolder> model(NewObject<TOptionsHolder>());
    TOptions* options = model->GetOptions();
    // Set before the password, because the store key depends on the user name; changing it later
    // would look under another key.
    options->SMTPUserName = QStringLiteral("ann");
    options->SetSMTPPasswordDecoded(password);
    EXPECT_EQ(options->SMTPPasswordDecoded(), password);
    EXPECT_EQ(Store->ReadSecret(options->SMTPPasswordKey()), password);
    // The published property stays empty even while a password is stored, so the writers have
    // nothing to leak.
    EXPECT_TRUE(options->SMTPPassword().isEmpty());

    const QString file = Scratch.filePath(QStringLiteral("options.brs"));
    for (const bool compressed : {false, true}) {
        model->Save(file, compressed);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Text cannot be searched for in a compressed file, so that pass examines the component's
        // uncompressed bytes instead. The fragment sought is the ASCII start of the password,
        // which reads the same in Latin-1 and UTF-8.
        const QByteArray bytes = compressed ? WriteComponentToBytes(*model) : f.readAll();
        EXPECT_FALSE(bytes.contains("SMTPPassword"));
        EXPECT_FALSE(bytes.contains("s3cr"));
    }
    for (const QString& text : {model->AsString(), options->AsString()}) {
        EXPECT_FALSE(text.contains(QLatin1String("SMTPPassword"))) << text.left(200).toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("s3cr")));
    }
    const QString xml = model->AsXML();  // lists every property: the password's is empty
    EXPECT_TRUE(xml.contains(QLatin1String("<SMTPPassword/>")));
    EXPECT_FALSE(xml.contains(QLatin1String("s3cr")));
    options->SetSMTPPasswordDecoded(QString());
    // Setting an empty password removes the entry: the store returns no value, not an empty one.
    EXPECT_FALSE(Store->ReadSecret(options->SMTPPasswordKey()).has_value());
}

TEST_F(Options, TheSMTPPasswordBelongsToItsServerAndUser)
{
    auto mine = Make();
    mine->SMTPServerName = QStringLiteral("mail.example.org");
    mine->SMTPUserName = QStringLiteral("ann");
    mine->SetSMTPPasswordDecoded(QStringLiteral("ann's secret"));
    struct {
        const char* Server;
        const char* User;
        // The server name matches regardless of case and surrounding blanks, as the second row
        // shows; another server, another user or empty names must not yield the password. All rows
        // share the fixture's store, so only the key separates them.
        bool Reads;
    } cases[] = {{"mail.example.org", "ann", true},
                 {"MAIL.example.org ", "ann", true},
                 {"evil.example.com", "ann", false},
                 {"mail.example.org", "bob", false},
                 {"", "", false}};
    for (const auto& c : cases) {
        auto other = Make();  // as a model file from elsewhere would name them
        other->SMTPServerName = QString::fromLatin1(c.Server);
        other->SMTPUserName = QString::fromLatin1(c.User);
        EXPECT_EQ(other->SMTPPasswordDecoded() == QStringLiteral("ann's secret"), c.Reads) << c.Server << " " << c.User;
    }
}

TEST_F(Options, AScrambledPasswordOfAnOlderModelMovesIntoTheStore)
{
    const QString password = QStringLiteral("old p\u00e4ss");
    // An older model wrote the scrambled form (a text of bytes in the system code page).
    TBytes stored;
    // Builds the property stream by hand, since the present writer no longer produces this
    // property.
    stored.Name("GUID").Str("O").Name("SMTPPassword");
    // Latin-1 maps each character of the scrambled text to exactly one byte, so no byte is altered
    // on the way into the stream.
    const QByteArray scrambled = EncodeString(password).toLatin1();
    stored.Raw({vaString}).Short(scrambled).Raw({vaNull});
    auto options = Make();
    TReader reader(stored.Data);
    reader.ReadProperties(*options);
    // Checked before the getter is called, which shows that reading the stream alone moved the
    // password.
    EXPECT_EQ(Store->ReadSecret(options->SMTPPasswordKey()), password);
    EXPECT_EQ(options->SMTPPasswordDecoded(), password);
    EXPECT_FALSE(Written(*options).contains("SMTPPassword"));

    // A value that is no scrambled form is dropped.
    Store->WriteSecret(options->SMTPPasswordKey(), QString());
    // The store was emptied just before, so an entry found afterwards could only come from this
    // call.
    options->SetSMTPPassword(QStringLiteral("plain text"));
    EXPECT_FALSE(Store->ReadSecret(options->SMTPPasswordKey()).has_value());
}

TEST_F(Options, AFailingStoreReportsToTheCaller)
{
    // Replaces the store installed by SetUp; TearDown uninstalls whichever is current.
    InstallSecretStore(std::make_shared<TBrokenStore>());
    auto options = Make();
    EXPECT_THROW(options->SetSMTPPasswordDecoded(QStringLiteral("x")), ESecretStoreError);
    EXPECT_THROW((void)options->SMTPPasswordDecoded(), ESecretStoreError);
    // Loading an older model still works; the password is not moved.
    options->SetSMTPPassword(EncodeString(QStringLiteral("x")));
}

// ---- Stored form -----------------------------------------------------------------------------------------------

TEST_F(Options, DefaultOptionsWriteTheDeclaredProperties)
{
    // Extensions, profile path and memory size vary by machine, so they are pinned, and before
    // Make(), which takes defaults from them.
    SupportedExtentions = {QStringLiteral(".JPG"), QStringLiteral(".PNG")};
    sRGBICMFile = QStringLiteral("/nowhere/sRGB.icc");
    SetPhysicalMemoryProbe([] { return uint64_t(512) << 20; });
    auto options = Make();
    // The identities are fixed because the expected bytes below contain them.
    options->SetGUID(QStringLiteral("O"));
    options->ICSMonitorSettings()->SetGUID(QStringLiteral("M"));
    options->ICSPrinterSettings()->SetGUID(QStringLiteral("P"));
    // A colour by its name when it has one, else as a number.
    const auto colour = [](TBytes& e, const char* Name, TColor Value) {
        e.Name(Name);
        QString ident;
        if (BrsTypeInfo(static_cast<TColor*>(nullptr)).IntToIdent(Value, ident)) {
            e.Ident(ident.toLatin1());
        } else {
            // Unsigned, so that a system colour with its top bit set still shifts down to a byte
            // of 0 to 255. The low byte comes first: 0x00123456 is written as 56 34 12 00.
            const auto v = uint32_t(Value);
            e.Raw({vaInt32, int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
        }
    };
    const auto strings = [](TBytes& e, const char* Name, std::initializer_list<const char*> Lines) {
        // A list is its marker, the strings, then a null marker that ends it.
        e.Name(Name).Raw({vaList});
        for (const char* line : Lines) e.Str(line);
        e.Raw({vaNull});
    };
    TBytes e;
    // From here on the order matters, as the whole stream is compared: the properties must come in
    // the order they are written, and one that is not written must not appear.
    e.Identity("", "O");
    e.Name("TempLoc").Str(QDir::tempPath().toLatin1());
    e.Name("SlideShowCaptionsFont.Charset").Ident("DEFAULT_CHARSET");
    e.Name("SlideShowCaptionsFont.Color").Ident("clWhite");
    // 10 * 96 / 72 is 13.3, rounded to 13; as a signed byte, -13 is 256 - 13 = 243, or 0xF3.
    e.Name("SlideShowCaptionsFont.Height").Raw({vaInt8, 0xF3});  // -13: 10 points at 96 pixels per inch
    e.Name("SlideShowCaptionsFont.Name").Str("Arial");
    // A set is a run of short strings closed by an empty one, which is the single 0 byte.
    e.Name("SlideShowCaptionsFont.Style").Raw({vaSet}).Short("fsBold").Raw({0});
    strings(e, "CatalogAutoExifList.Strings", {"Model", "ISOSpeedRatings"});
    strings(e, "CatalogAutoIPTCList.Strings", {"City"});
    strings(e, "CatalogAutoExtList.Strings", {".JPG", ".PNG"});
    e.Identity("ICSMonitorSettings.", "M");
    e.Identity("ICSPrinterSettings.", "P");
    e.Name("SaveAsFileMask").Str("%FilePath\\Edited\\%FileName (#system:yyyy-#system:mm-#system:dd).%FileExtension");
    e.Name("UseReadAhead").Raw({vaTrue});
    // The colours come from the object itself, so this checks only how they are written; their
    // values are checked by the derived-colours test.
    colour(e, "ThumbHighlightColor", options->ThumbHighlightColor);
    colour(e, "ThumbHighlightTextColor", options->ThumbHighlightTextColor);
    colour(e, "ThumbBorderColor", options->ThumbBorderColor);
    // Compared as spaced hex text so that a failure shows which bytes differ.
    EXPECT_EQ(Written(*options).toHex(' ').toStdString(), e.Data.toHex(' ').toStdString());
}

TEST_F(Options, OptionsWithEveryValueChangedReadBack)
{
    TOwnedPtr<TOptionsHolder> saved(NewObject<TOptionsHolder>());
    TOptions* o = saved->GetOptions();
    // Walks the type information instead of naming properties, so a newly published one of these
    // kinds is covered without touching the test.
    for (const TPropInfo* p : o->ClassType().Properties()) {
        if (!p->HasWrite() || !p->IsStored(*o)) continue;
        switch (p->Kind()) {
        // Adding 3 moves every number off its default; ThumbSize goes from 160 to the 163 checked
        // below.
        case tkInteger: SetOrdProp(*o, *p, GetOrdProp(*o, *p) + 3); break;
        // Zero becomes 1 and anything else 0, so the value always changes. Booleans come this way
        // too: LeaveFootprint turns from true to false.
        case tkEnumeration: SetOrdProp(*o, *p, GetOrdProp(*o, *p) == 0 ? 1 : 0); break;
        case tkString: case tkLString: case tkWString:
            // The password is left out because its setter drops text that is not in scrambled
            // form.
            if (p->Name != "SMTPPassword") SetStrProp(*o, *p, p->Name + QStringLiteral(" value"));
            break;
        default: break;
        }
    }
    // Lists, font and profile settings are objects, which the loop skips, so some of their values
    // are changed by hand.
    o->PersonalNotes()->SetList({QStringLiteral("note")});
    o->FavoriteFolders()->SetList({QStringLiteral("/photos")});
    o->SlideShowCaptionsFont()->Pitch = fpFixed;
    o->ICSPrinterSettings()->Intent = iiRelative;
    const QString file = Scratch.filePath(QStringLiteral("options.brs"));
    for (const bool compressed : {false, true}) {
        saved->Save(file, compressed);
        // A new holder for each pass, so nothing read from the plain file can hide a loss in the
        // compressed one.
        TOwnedPtr<TOptionsHolder> loaded(NewObject<TOptionsHolder>());
        loaded->Load(file, compressed);
        EXPECT_EQ(Written(*loaded->GetOptions()).toHex(' '), Written(*o).toHex(' '));
        // Equal bytes alone would also result if the loop had changed nothing, so a few changed
        // values are checked by themselves.
        EXPECT_EQ(loaded->GetOptions()->ThumbSize, 163);
        EXPECT_FALSE(loaded->GetOptions()->LeaveFootprint);
        EXPECT_EQ(loaded->GetOptions()->SlideShowCaptionsFont()->Pitch, fpFixed);
    }
}

}  // namespace brs::test
