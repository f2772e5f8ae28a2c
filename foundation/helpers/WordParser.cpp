/*
 * Splits a text into words in one pass, character by character. TWordParser holds the
 * configuration (separators, skipped characters, ignore and search blocks) and the last text;
 * Parse hands these to a WordScanner that lives for one run and appends the words to the target
 * list. A character passes the skip test first, then the ignore blocks, then the search blocks and
 * at last the separators, so an earlier stage hides it from the later ones. ParseTags is Parse
 * after the parser has been set up for markup tags.
 */
#include "WordParser.h"

namespace brs {

BRS_PUBLISHED(TWordSeparators)
BRS_PUBLISHED(TWordBlock,
    prop("StartChar", &Self::StartChar),
    prop("EndChar", &Self::EndChar))
BRS_PUBLISHED(TWordBlocks)

TWordSeparators::TWordSeparators()
{
    for (const char16_t c : {u' ', u',', u'.', u'\'', u'"', u'(', u')', u';', u':', u'?', u'!', u'\t', u'\r',
                             u'\n', u'\0'})
        Add(QString(QChar(c)));
}

// Both markers start as the one-character text #0, not as empty texts, so until they are set the
// block can match a #0 in the text.
TWordBlock::TWordBlock(TCollection* Collection)
    : TXOMObject(Collection), StartChar(QChar(0)), EndChar(QChar(0))
{
}

TWordBlocks::TWordBlocks(const QString& name) : TXOMClass(&TWordBlock::StaticClass(), name) {}

TWordParser::TWordParser()
    : FSeparators(std::make_unique<TWordSeparators>()),
      FWords(std::make_unique<TStringList>()),
      FSearchBlocks(NewObject<TWordBlocks>(QStringLiteral("Searchblocks"))),
      FIgnores(NewObject<TWordBlocks>(QStringLiteral("Ignores"))),
      FSkipChars(std::make_unique<TStringList>())
{
}

TWordParser::~TWordParser() = default;

TWordBlock* TWordParser::AddIgnoreBlock(const QString& startMarker, const QString& endMarker)
{
    TWordBlock* block = FIgnores->Add();
    block->StartChar = startMarker;
    block->EndChar = endMarker;
    return block;
}

// Only one-character markers take effect here; a longer or empty one never matches in the scanner.
TWordBlock* TWordParser::AddSearchBlock(const QString& startChar, const QString& endChar)
{
    TWordBlock* block = FSearchBlocks->Add();
    block->StartChar = startChar;
    block->EndChar = endChar;
    return block;
}

void TWordParser::AddSkipChar(const QString& c) { FSkipChars->Add(c); }

void TWordParser::ParseTags(const QString& text, TStrings* list)
{
    // The setup stays in the parser: a later Parse also runs without separators and with the tag
    // block. The two checks below keep repeated calls from adding the same entries again.
    FSeparators->Clear();
    const QString nul(QChar(0));
    if (FSkipChars->IndexOf(nul) < 0)
        AddSkipChar(nul);
    bool haveTagBlock = false;
    for (int i = 0; i < FSearchBlocks->Count(); ++i)
        haveTagBlock |= FSearchBlocks->Items(i)->StartChar == QLatin1String("<")
                        && FSearchBlocks->Items(i)->EndChar == QLatin1String(">");
    if (!haveTagBlock)
        AddSearchBlock(QStringLiteral("<"), QStringLiteral(">"));
    Parse(text, list);
}

namespace {

// One walk over a text (see TWordParser::Parse).
class WordScanner {
public:
    WordScanner(const QString& text, const TWordSeparators& separators, const TWordBlocks& searchBlocks,
                const TWordBlocks& ignores, const TStringList& skipChars, TStrings& words)
        : T(text), Separators(separators), SearchBlocks(searchBlocks), Ignores(ignores), SkipChars(skipChars),
          Words(words)
    {
    }

    void Run()
    {
        qsizetype i = 0;
        while (i < T.size()) {
            // Skipped characters go first, even inside an ignore block, so a marker that begins
            // with one is not recognised.
            if (Contains(SkipChars, T[i]))
                ++i;
            else if (!InIgnore && OpenIgnore(i))
                continue;
            else if (InIgnore)
                StepInsideIgnore(i);
            else
                TakeCharacter(T[i++]);
        }
        // The text may end without a separator or inside an open search block; what has been
        // gathered still counts as a word.
        if (InWord)
            EndWord();
    }

private:
    static bool Contains(const TStrings& list, QChar c) { return list.IndexOf(QString(c)) >= 0; }

    // Whether a marker stands at position i, ignoring case. Empty markers never match.
    bool MarkerAt(qsizetype i, const QString& marker) const
    {
        return !marker.isEmpty() && QStringView(T).mid(i, marker.size()).compare(marker, Qt::CaseInsensitive) == 0;
    }

    bool OpenIgnore(qsizetype& i)
    {
        // The first matching block wins, so a marker that is the beginning of a longer one must
        // come after it in the list.
        for (int b = 0; b < Ignores.Count(); ++b) {
            const TWordBlock* block = static_cast<const TWordBlock*>(Ignores.GetItem(b));
            if (MarkerAt(i, block->StartChar)) {
                Ignore = block;
                InIgnore = true;
                IgnoreDepth = 0;
                i += block->StartChar.size();
                return true;
            }
        }
        return false;
    }

    // Inside an ignore block everything is dropped; nested start markers deepen it, end markers close it.
    void StepInsideIgnore(qsizetype& i)
    {
        bool passed = false;
        // Depth 0 is the outermost block. In "[a[b]c]" the depth goes 0, 1, 0, -1, and only the
        // last step closes it. Without a matching end marker the rest of the text is dropped.
        if (MarkerAt(i, Ignore->StartChar)) {
            ++IgnoreDepth;
            i += Ignore->StartChar.size();
            passed = true;
        }
        if (MarkerAt(i, Ignore->EndChar)) {
            --IgnoreDepth;
            i += Ignore->EndChar.size();
            passed = true;
            if (IgnoreDepth < 0)
                InIgnore = false;
        }
        if (!passed)
            ++i;
    }

    static bool IsChar(const QString& s, QChar c) { return s.size() == 1 && s[0] == c; }

    // Search blocks, then words, for a character outside ignore blocks.
    void TakeCharacter(QChar c)
    {
        bool closing = false;
        if (!Search) {
            for (int b = 0; b < SearchBlocks.Count() && !Search; ++b) {
                const TWordBlock* block = static_cast<const TWordBlock*>(SearchBlocks.GetItem(b));
                if (IsChar(block->StartChar, c)) {
                    Search = block;
                    SearchDepth = 0;
                }
            }
        } else {
            // The end character is tested first, so a block whose start and end are the same
            // character closes at the second one instead of nesting.
            if (IsChar(Search->EndChar, c)) --SearchDepth;
            else if (IsChar(Search->StartChar, c)) ++SearchDepth;
            if (SearchDepth < 0) {
                Search = nullptr;
                closing = true;
            }
        }
        // With search blocks defined, text outside them is dropped. The closing character has
        // already reset Search, so the flag lets it through.
        if (SearchBlocks.Count() > 0 && !Search && !closing)
            return;
        // A block's own characters may be separators too: with "(" and ")" as block and the
        // default separators, "(one two)" gives "one" and "two" without the brackets. Runs of
        // separators give no empty words.
        if (Contains(Separators, c)) {
            if (InWord)
                EndWord();
            return;
        }
        Word += c;
        InWord = true;
        if (closing)  // the closing character of a search block ends the word it belongs to
            EndWord();
    }

    void EndWord()
    {
        Words.Add(Word);
        Word.clear();
        InWord = false;
    }

    const QString& T;
    const TWordSeparators& Separators;
    const TWordBlocks& SearchBlocks;
    const TWordBlocks& Ignores;
    const TStringList& SkipChars;
    TStrings& Words;

    bool InIgnore = false;
    int IgnoreDepth = 0;
    const TWordBlock* Ignore = nullptr;
    const TWordBlock* Search = nullptr;  // the open search block
    int SearchDepth = 0;
    bool InWord = false;
    QString Word;
};

}  // namespace

void TWordParser::Parse(const QString& text, TStrings* list)
{
    // Stored before the list is cleared; the scan then reads FText and not the caller's string.
    if (FText.isEmpty() || !text.isEmpty())
        FText = text;
    TStrings& words = list ? *list : *FWords;
    words.Clear();
    WordScanner(FText, *FSeparators, *FSearchBlocks, *FIgnores, *FSkipChars, words).Run();
}

}  // namespace brs
