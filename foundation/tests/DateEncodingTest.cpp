/*
 * Checks the conversion between calendar dates and day numbers in both directions, then the text
 * form and the Qt date-time built from such numbers.
 */
#include "foundation/base/SysUtils.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Day 0 is 1899-12-30; values must match date-times stored by other programs of the same convention.
TEST(DateEncoding, DayNumbersCountFrom18991230)
{
    struct Case { int y, m, d; double day; };
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 29, -1}, {1900, 1, 1, 2}, {2010, 1, 4, 40182}, {2008, 3, 15, 39522},
        {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.day, y, m, d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.y, c.m, c.d})) << c.day;
    }
    int y, m, d;
    // Below zero the whole part still names the day and the fraction runs forward from its
    // midnight, so flooring to -2 would give the 28th.
    DecodeDate(-1.25, y, m, d);  // 1899-12-29 06:00
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{1899, 12, 29}));
    EXPECT_EQ(DateToStr(0), "1899-12-30");
    EXPECT_EQ(DateTimeToQDateTime(40182.5).toString(Qt::ISODate), "2010-01-04T12:00:00");
}

}  // namespace
}  // namespace brs
