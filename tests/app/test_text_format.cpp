// The fast number forms of statistic lines print exactly what printf's
// "%.*f" and "%.6g" print: ties between two decimals, negative zero, values
// too long for the short buffer, infinities and NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/text_format.h"

namespace vandra {
namespace {

TEST(TextFormatTest, FixedAndGeneralFormsAreTheOnesOfPrintf) {
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             0.125,
                             2.675,
                             -0.0004,
                             1e-7,
                             0.1 + 0.2,
                             123456789.987654321,
                             -9999.0,
                             1e22,
                             1.7976931348623157e308,
                             5e-324,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (const double v : values) {
        for (const int precision : {-1, 0, 1, 2, 3, 6, 17, 40}) {
            std::string text = "x";
            append_fixed(text, v, precision);
            EXPECT_EQ(text, "x" + printed("%.*f", precision, v)) << v << " precision " << precision;
        }
        std::string text = "x";
        append_general(text, v, 6);
        EXPECT_EQ(text, "x" + printed("%.6g", v)) << v;
    }
}

}  // namespace
}  // namespace vandra
