// Parameters that would make a section NaN for good (a NaN cutoff; a NaN or
// infinite gain on the peak and the shelves) leave the section as it was,
// as an unknown type does; elsewhere the gain is not read and the design
// goes on.
#include "BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zo::BiquadCoefs;

TEST(BiquadDesign, NonFiniteParametersKeepThePreviousSection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int type;
        double fc, g;
        bool designed;
    } cases[] = {
        {0, nan, 0.0, false},    {4, nan, 0.0, false},    {7, nan, 6.0, false},
        {5, 1000.0, nan, false}, {5, 1000.0, inf, false}, {6, 1000.0, -inf, false},
        {7, 1000.0, nan, false}, {0, 1000.0, nan, true},  {3, 1000.0, inf, true},
        {6, inf, 6.0, true}, // an infinite cutoff is clamped below half the rate
    };
    for (const auto& c : cases) {
        BiquadCoefs k{0.25, 0.5, 0.75, -0.125, 0.0625};
        const bool designed = zo::CalcBiQuad(c.type, 48000.0, c.fc, 0.7071, c.g, k);
        EXPECT_EQ(designed, c.designed) << "type " << c.type << " fc " << c.fc << " g " << c.g;
        if (designed) {
            for (double v : {k.b0, k.b1, k.b2, k.a1, k.a2}) EXPECT_TRUE(std::isfinite(v));
        } else {
            EXPECT_EQ(k.b0, 0.25);
            EXPECT_EQ(k.b1, 0.5);
            EXPECT_EQ(k.b2, 0.75);
            EXPECT_EQ(k.a1, -0.125);
            EXPECT_EQ(k.a2, 0.0625);
        }
    }
}

} // namespace
