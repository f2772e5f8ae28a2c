// The body of the macro fuzz target (see MacroExpandFakes.h).
#include "MacroExpandFakes.h"

#include "setup/uResources.h"

#include <QBuffer>
#include <QSet>
#include <cstdio>
#include <cstdlib>

namespace brs::macros::test {

namespace {

// Runs one fuzz input through the macro parser and aborts the process if text from a value turns
// up as script code. A private-use character is stripped from the mask and appended to most of the
// values, so seeing it outside a string literal in generated source shows that a value became
// code. ExerciseMacroInput cuts the input into parts, installs a factory that makes
// TCheckingScripter objects and then calls the parser; RunBlock classifies the source it is given
// with Contexts and calls Fail on a violation. The factory is cleared at the end.
const QChar Sentinel(0xE000);

// Where the Pascal scanner stands at each character: in code (0), a string literal (1) or a comment (2).
std::vector<int> Contexts(const QString& Source)
{
    std::vector<int> result(static_cast<size_t>(Source.size()), 0);
    enum { Code, String, Brace, Paren, Line } state = Code;
    for (qsizetype i = 0; i < Source.size(); ++i) {
        const QChar c = Source[i];
        const QChar next = i + 1 < Source.size() ? Source[i + 1] : QChar();
        // The state is recorded before the character changes it, so an opening quote counts as
        // code and a closing one as literal: a'b' gives 0, 0, 1, 1.
        result[static_cast<size_t>(i)] = state == Code ? 0 : state == String ? 1 : 2;
        switch (state) {
        case Code:
            if (c == u'\'') state = String;
            else if (c == u'{') state = Brace;
            else if (c == u'(' && next == u'*') state = Paren;
            else if (c == u'/' && next == u'/') state = Line;
            break;
        case String:
            if (c == u'\'') {
                // A doubled quote is an escaped quote inside the literal. Both characters are
                // marked here because the extra step of i skips the loop's own marking of the
                // second one.
                if (next == u'\'') {
                    result[static_cast<size_t>(i + 1)] = 1;
                    ++i;
                } else {
                    state = Code;
                }
            } else if (c == u'\n' || c == u'\r') {
                // A literal cannot run past its line, so whatever follows the line end is judged
                // as code again.
                state = Code;
            }
            break;
        case Brace: if (c == u'}') state = Code; break;
        case Paren: if (c == u')' && i > 0 && Source[i - 1] == u'*') state = Code; break;
        case Line: if (c == u'\n' || c == u'\r') state = Code; break;
        }
    }
    return result;
}

[[noreturn]] void Fail(const char* What, const QString& Source)
{
    std::fprintf(stderr, "macro fuzz: %s in source: %s\n", What, Source.toUtf8().constData());
    std::abort();
}

class TCheckingScripter : public IMacroScripter {
public:
    // The mask is reduced to a set, so the later check is per character: one that occurs anywhere
    // in the mask is accepted at any place in the code.
    explicit TCheckingScripter(const QString& Mask) : FMaskChars(Mask.begin(), Mask.end()) {}
    void AddObject(const QString&, TPersistent*) override {}
    void RemoveObject(const QString&) override {}
    Variant RunBlock(const QString& Source, int64_t) override
    {
        const std::vector<int> contexts = Contexts(Source);
        for (qsizetype i = 0; i < Source.size(); ++i) {
            const int context = contexts[static_cast<size_t>(i)];
            if (Source[i] == Sentinel && context != 1) Fail("a value outside a string literal", Source);
            // Outside literals every character is the mask's (line ends come from splitting it into lines).
            if (context != 1 && !FMaskChars.contains(Source[i]) && Source[i] != u'\r' && Source[i] != u'\n'
                && !(Source[i].isDigit() || QStringLiteral("#'()-.").contains(Source[i])))
                Fail("code that is not the mask's", Source);
        }
        // A result that looks like a block comes out as it is.
        return QString(QStringLiteral("%code x %/code") + Sentinel);
    }
    bool Running() const override { return false; }

private:
    QSet<QChar> FMaskChars;
};

// File values from a document read from memory, and from the input's lines.
class TMemoryFileValues : public TFakeImage {
public:
    // Not owned. It stays null until a document has loaded without an exception, and ExifValue
    // then gives an empty string for names the base class does not know.
    TTif* Document = nullptr;
    QString ExifValue(const QString& Name, TTifIFDTypes Kinds) override
    {
        const QString own = TFakeImage::ExifValue(Name, Kinds);
        if (!own.isEmpty()) return own;
        // The mark is added even to an empty tag value, so with a document present the result is
        // not empty.
        return Document ? Document->TagValueByName(Name, Kinds) + Sentinel : QString();
    }
};

QStringList Lines(const QByteArray& Part, bool Mark)
{
    QStringList lines = QString::fromUtf8(Part).split(u'\n');
    if (Mark)
        for (QString& line : lines) line += Sentinel;
    return lines;
}

}  // namespace

void ExerciseMacroInput(QByteArrayView Input)
{
    const QList<QByteArray> parts = Input.toByteArray().split('\x01');
    // Parts missing at the end of a short input read as empty, so input of any length is usable.
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QByteArray(); };
    QString mask = QString::fromUtf8(part(0));
    mask.remove(Sentinel);
    SetMacroScripterFactory([mask] { return std::unique_ptr<IMacroScripter>(new TCheckingScripter(mask)); });

    TStringList names, values;
    names.SetList(Lines(part(1), false));
    values.SetList(Lines(part(2), true));
    (void)TMacroParser::KVParseVars(mask, &names, &values);

    TMemoryFileValues image;
    // Cutting comes before the mark is appended; the other way round, a long value would lose its
    // mark.
    image.FFileName = QStringLiteral("/in/") + QString::fromUtf8(part(2)).left(40) + Sentinel + QStringLiteral(".jpg");
    image.FImageName = QString::fromUtf8(part(1)).left(80) + Sentinel;
    image.FUDF = QString::fromUtf8(part(3)).left(80) + Sentinel;
    // This value carries no mark, so a leak shows only through characters that the mask does not
    // have.
    image.FDimension = QString::fromUtf8(part(3)).left(12);
    image.FDescription = Lines(part(4), true);
    for (const QString& line : Lines(part(3), false)) {
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without an equals sign (-1) and with an empty key (0). A line a=b=c gives
        // the key a and the value b=c.
        if (eq <= 0) continue;
        const QString value = line.mid(eq + 1) + Sentinel;
        image.FFileValues.Exif[line.left(eq).toLower()] = value;
        image.FFileValues.IPTC[line.left(eq).toLower()] = value;
        image.FFileValues.XMP[line.left(eq).toLower()] = value;
    }
    TOwnedPtr<TTif> document(NewObject<TTif>(nullptr));
    QByteArray bytes = part(5);
    if (!bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            document->LoadFromStream(buffer, QStringLiteral(".jpg"), true);
            // Set after the load, so a document that failed halfway is not used for values.
            image.Document = document.get();
        } catch (const Exception&) {
        }
    }
    TStringList remembered;
    remembered.SetList(Lines(part(4), true));
    const TMacroScriptObjects objects;
    // The try block is inside the loop, so an error in the first mode does not skip the second.
    // Fail aborts instead of throwing and cannot be swallowed here.
    for (const bool asFileName : {false, true}) {
        try {
            (void)TMacroParser::ExpandImageMask(mask, image, nullptr, QString(Sentinel), &remembered, &objects, asFileName);
        } catch (const Exception&) {
            // A value where code stands ends the pass with an error; nothing ran.
        }
    }
    THTMLResources resources;
    TMacroText text(mask);
    TMacroParser::ParseSystemValues(text);
    TMacroParser::ParseResources(text, &resources, {}, QStringLiteral("/nonexistent"));
    SetMacroScripterFactory({});
}

}  // namespace brs::macros::test
