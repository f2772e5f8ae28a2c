// Variant arrays: value semantics (a copy is independent once either side writes), bounds, and what
// conversions and comparisons do with an array.
#include "foundation/base/Variant.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(VariantArray, CopiesAreIndependentAfterAWrite)
{
    Variant a = Variant::Array({Variant(1), Variant(QStringLiteral("x"))});
    Variant b = a;
    b.ArrayItemRef(0) = Variant(9);
    EXPECT_EQ(1, a.ArrayItem(0).ToInt());
    EXPECT_EQ(9, b.ArrayItem(0).ToInt());
    b.SetArrayLength(3);
    EXPECT_EQ(2, a.ArrayLength());
    EXPECT_EQ(3, b.ArrayLength());
    EXPECT_TRUE(b.ArrayItem(2).IsEmpty());
}

TEST(VariantArray, DeeplyNestedArraysAreReleasedWithoutOverflowingTheStack)
{
    Variant inner = Variant::Array({Variant(QStringLiteral("leaf"))});
    Variant keep = inner;   // a level still held elsewhere survives the release of the others
    Variant nest = inner;
    for (int i = 0; i < 300000; ++i) {
        Variant outer = Variant::Array({nest, Variant(i)});
        nest = outer;
        if (i % 2) nest.UnshareArray();   // levels made by each way of making elements
    }
    nest = Variant();
    inner = Variant();
    ASSERT_TRUE(keep.IsArray());
    EXPECT_EQ(QStringLiteral("leaf"), keep.ArrayItem(0).ToString());
}

TEST(VariantArray, TypeBoundsAndConversions)
{
    const Variant a = Variant::Array({Variant(1)});
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(varArray | varVariant, a.VarType());
    EXPECT_EQ(QStringLiteral("Array Variant"), a.TypeName());
    EXPECT_THROW(a.ArrayItem(1), EListError);
    EXPECT_THROW(a.ArrayItem(-1), EListError);
    EXPECT_THROW(a.ToString(), EVariantTypeCastError);
    EXPECT_THROW(a.ToInt64(), EVariantTypeCastError);
    EXPECT_THROW(Variant(5).ArrayItem(0), EVariantTypeCastError);
    EXPECT_FALSE(a == Variant(1));
    EXPECT_TRUE(a.SameAs(Variant::Array({Variant(1)})));
    EXPECT_FALSE(a.SameAs(Variant::Array({Variant(1.0)})));
    Variant n(3);
    n.SetArrayLength(2);   // a non-array becomes an empty array first
    EXPECT_EQ(2, n.ArrayLength());
}

TEST(VariantArray, AssignIntAndClearReleaseTextsAndArrays)
{
    Variant v(QStringLiteral("text"));
    v.AssignInt(4);
    EXPECT_TRUE(v.SameAs(Variant(4)));
    v = Variant::Array({Variant(1)});
    v.Clear();
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(0, v.ArrayLength());
}

}  // namespace
}  // namespace brs
