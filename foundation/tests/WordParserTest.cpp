/*
 * Feeds short texts to TWordParser and compares the words it returns. Most tests go through the
 * Words helper, which parses into the parser's own list and hands that list back. Separators,
 * skipped characters, ignore blocks and search blocks stay on a parser from one call to the next,
 * so the table tests build a new parser for each row, while other tests change the rules between
 * parses on purpose.
 */
#include "foundation/helpers/WordParser.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// With a null list the parser fills its own Words() list. An empty text would parse the previous
// one again, so on a used parser this cannot check empty input.
QStringList Words(TWordParser& parser, const QString& text)
{
    parser.Parse(text, nullptr);
    return parser.Words()->List();
}

TEST(WordParser, DefaultSeparatorsSplitWords)
{
    TWordParser parser;
    EXPECT_EQ(parser.Separators()->Count(), 15);
    EXPECT_EQ(Words(parser, "Hello, world! (x)"), (QStringList{"Hello", "world", "x"}));
    EXPECT_EQ(Words(parser, "it's \"quoted\"\ttext\r\n"), (QStringList{"it", "s", "quoted", "text"}));
    // The string is joined from parts because a literal with a zero character inside would be cut
    // off there when converted to QString.
    EXPECT_EQ(Words(parser, QString("a") + QChar(0) + "b"), (QStringList{"a", "b"}));
}

TEST(WordParser, IgnoreBlocksDropTheirTextIncludingNestedBlocks)
{
    struct Case { const char* text; QStringList words; };
    const Case cases[] = {
        {"a<_delete>b</_delete>c", {"ac"}},
        {"a<_DELETE>b</_Delete>c", {"ac"}},
        {"a<_delete></_delete>c", {"ac"}},
        {"a<_delete>b<_delete>c</_delete>d</_delete>e", {"ae"}},
        {"a<_delete>never closed", {"a"}},
        {"<_delete>x</_delete>", {}},
        {"x</_delete>y", {"x</_delete>y"}},  // an end marker outside a block is plain text
        {"1<_delete>2</_delete>3<_delete>4</_delete>5", {"135"}},
    };
    for (const Case& c : cases) {
        TWordParser parser;
        // Without separators, whatever survives forms a single word, so "ac" proves that the text
        // on both sides of the block is joined. In the nested case the first end marker closes
        // just the inner block, so "d" is dropped as well.
        parser.Separators()->Clear();
        parser.AddIgnoreBlock("<_delete>", "</_delete>");
        EXPECT_EQ(Words(parser, c.text), c.words) << c.text;
    }
}

TEST(WordParser, EmptyMarkersNeverMatch)
{
    TWordParser parser;
    // If an empty start marker matched, it would open a block at once and no words would be left.
    parser.AddIgnoreBlock("", "");
    EXPECT_EQ(Words(parser, "ab cd"), (QStringList{"ab", "cd"}));
    parser.AddIgnoreBlock("[", "");  // a block without an end marker runs to the end
    EXPECT_EQ(Words(parser, "ab [cd"), (QStringList{"ab"}));
}

TEST(WordParser, ParseTagsListsTheTags)
{
    struct Case { const char* text; QStringList tags; };
    const Case cases[] = {
        {"<b>bold</b> text", {"<b>", "</b>"}},
        {"<a<b>c>d", {"<a<b>c>"}},
        {"no tags", {}},
        {"x <p class=\"a b\">y", {"<p class=\"a b\">"}},
        {"<open", {"<open"}},
    };
    for (const Case& c : cases) {
        TWordParser parser;
        TStringList tags;
        // A tag keeps its inner spaces, although a space splits words inside an ordinary search
        // block.
        parser.ParseTags(c.text, &tags);
        EXPECT_EQ(tags.List(), c.tags) << c.text;
    }
}

TEST(WordParser, ParseTagsTwiceAddsItsRulesOnce)
{
    TWordParser parser;
    TStringList tags;
    parser.ParseTags("<i>", &tags);
    parser.ParseTags("<u>", &tags);
    // The second call replaces the contents of the list instead of appending to it.
    EXPECT_EQ(tags.List(), QStringList{"<u>"});
    EXPECT_EQ(parser.SearchBlocks()->Count(), 1);
    EXPECT_EQ(parser.SkipChars()->Count(), 1);
}

TEST(WordParser, SearchBlockStates)
{
    struct Case { const char* start; const char* end; const char* text; QStringList words; };
    const Case cases[] = {
        {"[", "]", "[a][b]", {"[a]", "[b]"}},              // a block just closed, the next opens at once
        {"[", "]", "x[a[b]c]d", {"[a[b]c]"}},              // nested start characters deepen the block
        {"|", "|", "x|a|y|b|", {"|a|", "|b|"}},            // the same character starts and ends
        {"<<", ">>", "<<a>>", {}},                         // a start text longer than one character
        {"[", "]", "[a b]x", {"[a", "b]"}},               // a separator inside a block still splits
        {"[", "]", "[a ]x[b]", {"[a", "]", "[b]"}},       // a closing character ends the word it starts
        {"[", "]", "[never closed", {"[never", "closed"}},
    };
    for (const Case& c : cases) {
        TWordParser parser;
        // Once a search block is set, text outside blocks is dropped. In "x[a[b]c]d" the depth
        // goes 1, 2, 1, 0, and the word ends at 0.
        parser.AddSearchBlock(c.start, c.end);
        EXPECT_EQ(Words(parser, c.text), c.words) << c.text;
    }
}

TEST(WordParser, SearchBlockMatchesCaseSensitively)
{
    TWordParser parser;
    parser.Separators()->Clear();
    parser.AddSearchBlock("a", "z");
    // Ignore markers match in either case, but here "AbcZ" opens nothing.
    EXPECT_EQ(Words(parser, "AbcZ abcz"), QStringList{"abcz"});
}

TEST(WordParser, QuotedTextIsSplitUnlessASearchBlockKeepsIt)
{
    TWordParser parser;
    EXPECT_EQ(Words(parser, "say \"hello world\" now"), (QStringList{"say", "hello", "world", "now"}));
    // The double quote is a default separator and would split before the search block could keep
    // it.
    parser.Separators()->Clear();
    parser.Separators()->Add(" ");
    parser.AddSearchBlock("\"", "\"");
    parser.AddIgnoreBlock("{", "}");
    EXPECT_EQ(Words(parser, "say \"hel{x}lo\" now"), QStringList{"\"hello\""});
}

TEST(WordParser, SkipCharsAreDroppedFirst)
{
    TWordParser parser;
    parser.AddSkipChar("-");
    EXPECT_EQ(Words(parser, "a-b c-"), (QStringList{"ab", "c"}));
    parser.Separators()->Clear();
    parser.AddIgnoreBlock("<x>", "</x>");
    // Markers are matched in the text as it stands: a skipped character inside one breaks it.
    EXPECT_EQ(Words(parser, "1<-x>2</x>3"), QStringList{"1<x>2</x>3"});
    // Here the skipped character stands before the end marker, not inside it, so the block still
    // closes.
    EXPECT_EQ(Words(parser, "1<x>2-</x>3"), QStringList{"13"});
}

TEST(WordParser, EmptyTextParsesThePreviousTextAgain)
{
    TWordParser parser;
    TStringList list;
    list.Add("old");
    parser.Parse("one two", &list);
    EXPECT_EQ(list.List(), (QStringList{"one", "two"}));
    // Words given to a caller's list do not also appear in the parser's own.
    EXPECT_EQ(parser.Words()->Count(), 0);
    parser.Parse("", nullptr);
    EXPECT_EQ(parser.Text(), "one two");
    EXPECT_EQ(parser.Words()->List(), (QStringList{"one", "two"}));
}

TEST(WordParser, BlocksArePublishedItems)
{
    TWordBlocks blocks("Ignores");
    TWordBlock* block = blocks.Add();
    // A new block's markers hold one zero character rather than being empty strings.
    EXPECT_EQ(block->StartChar, QString(QChar(0)));
    SetPropValue(*block, "StartChar", Variant("<"));
    EXPECT_EQ(GetPropValue(*block, "StartChar").ToString(), "<");
    EXPECT_EQ(GetPropValue(*block, "EndChar").ToString(), QString(QChar(0)));
    TWordBlocks copy;
    copy.Assign(&blocks);
    EXPECT_EQ(copy.Items(0)->StartChar, "<");
    EXPECT_EQ(blocks.Name(), "Ignores");
}

}  // namespace
}  // namespace brs
