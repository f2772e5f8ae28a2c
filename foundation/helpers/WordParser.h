// A word splitter: separator characters end words, ignore blocks (start and end markers, nestable,
// case-insensitive) cut text out, and search blocks (start and end characters) restrict the words to
// the text inside them. Used to drop marked parts of expanded texts and to list the markup tags of a text.
#pragma once

#include "foundation/objects/Classes.h"
#include "foundation/objects/XOM.h"

#include <memory>

namespace brs {

// Characters that end a word, one per entry. Created with blank , . ' " ( ) ; : ? ! tab CR LF and #0.
class TWordSeparators : public TStringList {
    BRS_CLASS(TWordSeparators, TStringList)
public:
    TWordSeparators();
};

// A block: a start and an end text (one character each for search blocks).
class TWordBlock : public TXOMObject {
    BRS_CLASS(TWordBlock, TXOMObject)
public:
    explicit TWordBlock(TCollection* Collection);
    QString StartChar;
    QString EndChar;
};

// The blocks of one kind, in the order they are tried.
class TWordBlocks : public TXOMClass {
    BRS_CLASS(TWordBlocks, TXOMClass)
public:
    explicit TWordBlocks(const QString& name = QString());
    TWordBlock* Items(int index) const { return static_cast<TWordBlock*>(GetItem(index)); }
    TWordBlock* Add() override { return static_cast<TWordBlock*>(TXOMClass::Add()); }
};

class TWordParser {
public:
    TWordParser();
    ~TWordParser();
    TWordParser(const TWordParser&) = delete;
    TWordParser& operator=(const TWordParser&) = delete;

    const QString& Text() const { return FText; }
    void SetText(const QString& value) { FText = value; }
    TWordSeparators* Separators() const { return FSeparators.get(); }
    TStringList* Words() const { return FWords.get(); }
    TWordBlocks* SearchBlocks() const { return FSearchBlocks.get(); }
    TWordBlocks* Ignores() const { return FIgnores.get(); }
    TStringList* SkipChars() const { return FSkipChars.get(); }

    // Fills list (Words when null), cleared first, with the words of text; an empty text parses the
    // previous Text again.
    void Parse(const QString& text, TStrings* list = nullptr);
    TWordBlock* AddIgnoreBlock(const QString& startMarker, const QString& endMarker);
    TWordBlock* AddSearchBlock(const QString& startChar, const QString& endChar);
    void AddSkipChar(const QString& c);
    // Lists the markup tags of text ("<b>bold</b>" gives "<b>" and "</b>"): no separators, #0 skipped,
    // the search block "<" ">".
    void ParseTags(const QString& text, TStrings* list);

private:
    QString FText;
    std::unique_ptr<TWordSeparators> FSeparators;
    std::unique_ptr<TStringList> FWords;
    TOwnedPtr<TWordBlocks> FSearchBlocks;
    TOwnedPtr<TWordBlocks> FIgnores;
    std::unique_ptr<TStringList> FSkipChars;
};

}  // namespace brs
