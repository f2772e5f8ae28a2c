// The component stream: the binary form in which a component (or any persistent object) writes its
// published properties as tagged values under dotted property paths, the reader that sets them back on
// an existing object, and the textual form of the same stream in both directions.
//
// Reading never creates an object from a class name found in the data: it only sets properties of the
// objects it is given, and collections make their items with their own item class. Every length is
// checked against the bytes present and nesting is capped, so damaged data raises EReadError.
#pragma once

#include "Classes.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace brs {

// The tag byte in front of every value.
enum TValueType : uint8_t {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
    vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
    vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20,
};

// Flags of the optional prefix of a component record (or'ed into 0xF0).
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// A syntax error in the textual form: "<what> on line <n>".
class EParserError : public Exception { using Exception::Exception; };

// The four bytes every stream starts with.
inline constexpr char FilerSignature[4] = {'T', 'P', 'F', '0'};

// Nested lists, collections and child records deeper than this are refused as damaged.
inline constexpr int MaxStreamNesting = 200;

// The writer's limit: a level of collection nesting takes it two steps (the collection and its item), and
// owned objects take steps the stream does not show, so anything the reader accepts can be written again.
inline constexpr int MaxWriteNesting = 4 * MaxStreamNesting;

// Collection items and string-list lines one stream may create. Each takes hundreds of times the two
// bytes it needs in the stream, so without a cap a small (or well compressed) damaged file could
// exhaust memory.
inline constexpr qsizetype MaxStreamItems = 1'000'000;

namespace detail {
// Counts one level of nesting for as long as it lives; past the limit (MaxStreamNesting unless given) it raises
// E(message).
template <class E>
class TNestingGuard {
public:
    TNestingGuard(int& depth, const char* message, int limit = MaxStreamNesting) : FDepth(depth)
    {
        if (++FDepth > limit) {
            --FDepth;
            throw E(QString::fromLatin1(message));
        }
    }
    ~TNestingGuard() { --FDepth; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    int& FDepth;
};
}  // namespace detail

// Writes values and whole objects at the end of a byte array.
class TWriter : public TFiler {
public:
    explicit TWriter(QByteArray& output);

    // Signature, the component record of `root` (no prefix, no children). Component references in
    // its properties are named relative to it.
    void WriteRootComponent(TComponent& root);
    // Names component references in properties relative to `root` (as WriteRootComponent does), for a
    // caller that writes its own records.
    void SetLookupRoot(TComponent* root) { FRoot = root; }
    // The stored published properties of `instance` (under the current path prefix), then the ones
    // it defines itself. No end-of-list byte.
    void WriteProperties(TPersistent& instance);
    // Tag 14, each item as a list of its properties, the final 0.
    void WriteCollection(TCollection& collection);

    void WriteSignature();
    void WritePrefix(uint8_t flags, int childPos);
    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    // A short string: length byte and Windows-1252 bytes. Raises EWriteError when it does not fit.
    void WriteStr(const QString& s);
    // The current path prefix followed by `name`.
    void WritePropName(const QString& name);
    void WriteInteger(int64_t value);       // tag 2, 3 or 4 by size; 19 beyond 32 bits
    void WriteBoolean(bool value);          // tag 8 or 9
    void WriteFloat(double value);          // tag 5, 80-bit extended
    void WriteSingle(float value);          // tag 15
    void WriteCurrency(double value);       // tag 16, rounded to 1/10000
    void WriteCurrencyUnits(int64_t units); // tag 16, value x 10000
    void WriteDate(TDateTime value);        // tag 17
    void WriteIdent(const QString& ident);  // tag 7; "False", "True", "nil", "Null" as tags 8, 9, 13, 0
    // The text rule: UTF-16 (tag 18) when UTF-8 takes at least two bytes per unit, else ASCII as tag 6
    // or 12, else UTF-8 (tag 20).
    void WriteString(const QString& s);
    void WriteStringNarrow(const QString& s);  // the same without the UTF-16 form (string-list lines)
    void WriteSet(const TTypeInfo& setType, uint64_t bits);
    void WriteBinary(const QByteArray& data);
    void WriteVariant(const Variant& value);

    // Names an assigned method for the stream; an empty name leaves the property out.
    std::function<QString(const TMethod&)> OnFindMethodName;

    void DefineStringsProperty(const QString& name, std::function<void(const QStringList&)> read,
                               std::function<QStringList()> write, bool hasData) override;
    void DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)> read,
                              std::function<QByteArray()> write, bool hasData) override;

private:
    void WriteProperty(TPersistent& instance, const TPropInfo& prop);
    void WriteOrdinalProperty(TPersistent& instance, const TPropInfo& prop);
    void WriteObjectProperty(TPersistent& instance, const TPropInfo& prop);
    QString ComponentReference(const TComponent& component) const;
    void WriteLength(qsizetype length);
    template <class T> void WriteLE(T value);

    QByteArray& FOut;
    QString FPropPath;
    TComponent* FRoot = nullptr;
    int FDepth = 0;
};

// Reads values and whole objects from a byte array, from a position on.
class TReader : public TFiler {
public:
    explicit TReader(QByteArray data, qsizetype position = 0);

    // Signature, prefix, class name (ignored), name (becomes root's Name), properties into `root`,
    // and the end of children (child records are refused). Component references resolve to `root`
    // and the components it owns.
    void ReadRootComponent(TComponent& root);
    // Resolves component references in properties to `root` and the components it owns (as
    // ReadRootComponent does), for a caller that reads its own records.
    void SetLookupRoot(TComponent* root) { FRoot = root; }
    // Properties up to and including the end-of-list byte.
    void ReadProperties(TPersistent& instance);
    // One path and its value; errors come back as "Error reading <object>.<path>: <cause>". The value of a
    // property its class never stores (older files wrote some) is passed over.
    void ReadProperty(TPersistent& instance);
    // After tag 14: clears the collection unless the stored list is empty, then adds and reads items.
    void ReadCollection(TCollection& collection);

    qsizetype Position() const { return FPos; }
    qsizetype Size() const { return FData.size(); }
    void ReadSignature();                         // "Invalid stream format" unless "TPF0"
    void ReadPrefix(uint8_t& flags, int& childPos);
    TValueType ReadValue();
    TValueType NextValue() const;
    bool EndOfList() const { return NextValue() == vaNull; }
    void CheckValue(TValueType expected);        // "Invalid property value" on another tag
    void ReadListBegin() { CheckValue(vaList); }
    void ReadListEnd() { CheckValue(vaNull); }
    QString ReadStr();                            // a short string
    int32_t ReadInteger();                        // tags 2, 3, 4
    int64_t ReadInt64();                          // tags 2, 3, 4, 19
    bool ReadBoolean();                           // tags 8, 9
    double ReadFloat();                           // tags 5, 2, 3, 4, 19
    float ReadSingle();                           // tag 15
    int64_t ReadCurrencyUnits();                  // tag 16, value x 10000
    TDateTime ReadDate();                         // tag 17
    QString ReadString();                         // tags 6, 12, 18, 20
    QString ReadIdent();                          // tags 7, 8, 9, 13, 0 ("False", "True", "nil", "Null")
    uint64_t ReadSet(const TTypeInfo& setType);   // tag 11; unknown names are "Invalid property value"
    QStringList ReadSetNames();                   // tag 11, the names as stored
    QByteArray ReadBinary();                      // tag 10
    Variant ReadVariant();
    // Passes over one value of any kind (lists and collections whole), checking it as it goes.
    void SkipValue();

    // Finds the method a stored name stands for; without it (or when it answers false) a named
    // method is "Invalid property value".
    std::function<bool(const QString&, TMethod&)> OnFindMethod;

    // A component reference that names no component (yet): when set, the reader hands it here and leaves the
    // property as it is, so that the caller can resolve it once the whole stream is read (a reference may
    // name a component stored after it); without it such a reference is "Invalid property value".
    std::function<void(TPersistent& instance, const TPropInfo& prop, const QString& ident)> OnUnresolvedReference;

    // Collection items and string-list lines this reader creates at most; one more is an EReadError.
    qsizetype MaxItems = MaxStreamItems;

    void DefineStringsProperty(const QString& name, std::function<void(const QStringList&)> read,
                               std::function<QStringList()> write, bool hasData) override;
    void DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)> read,
                              std::function<QByteArray()> write, bool hasData) override;

private:
    void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
    void ReadObjectValue(TPersistent& instance, const TPropInfo& prop);
    TComponent* FindComponentReference(const QString& ident) const;
    const char* Take(qsizetype size);
    template <class T> T ReadLE();
    qsizetype ReadLength(qsizetype unitSize);
    void CountItem();
    // The optional order index in front of a collection item, which nothing uses.
    void SkipOrderIndex();

    QByteArray FData;
    qsizetype FPos = 0;
    QString FPropName;         // the last part of the path being read
    bool FPropTaken = false;   // set by the defined property that read FPropName's value
    TComponent* FRoot = nullptr;
    int FDepth = 0;
    qsizetype FItems = 0;      // collection items and list lines created so far
};

// Writes `root` as a complete stream (signature and component record).
QByteArray WriteComponentToBytes(TComponent& root);
// Reads a complete stream into `root`, which keeps what was read before an error.
void ReadComponentFromBytes(const QByteArray& data, TComponent& root);
// True while a component-stream reader on this thread sets a property of `instance`. A setter that
// makes parts of the object (which the stream then fills) can start them from their defaults, as the
// writer left out exactly the values that equal those defaults.
bool IsBeingReadFromStream(const TPersistent* instance);

// Declares a text property whose new objects hold a text other than "" (a font's name, a frame's name).
// The writer leaves empty texts out; such a text, once emptied, is written as the empty text, so that it
// reads back empty rather than as that default (files without it read as before). Declared beside the
// class's published properties, at static initialisation: the result is only there to hold.
bool DeclareTextDefault(const char* ClassName, const char* Property);

// The textual form: "object Name: TClass", "  Prop = value" lines, "end", CR LF line ends, two blanks
// of indentation per level. Numbers use "." whatever the locale.
QString ObjectBinaryToText(const QByteArray& binary);
// The inverse, by the writer's rules (texts inside a list are string-list lines and never take the
// UTF-16 form; NAN, INF and -INF are the non-finite floats). Syntax errors raise EParserError.
QByteArray ObjectTextToBinary(const QString& text);

}  // namespace brs
