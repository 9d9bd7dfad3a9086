// Pixel probes of a rendered picture, within a tolerance per channel.
#pragma once

#include <gtest/gtest.h>

#include "drawn_module.h"

namespace tevra_test {

inline ::testing::AssertionResult near(const Picture::Pixel& got, const Picture::Pixel& want,
                                       int tolerance = 1) {
    // Checks the difference both ways, inclusive, so a tolerance of 1 accepts 254 or 256 for a
    // wanted 255.
    auto close = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b) &&
        close(got.a, want.a))
        return ::testing::AssertionSuccess();
    // On failure, both pixels are listed channel by channel in r, g, b, a order.
    return ::testing::AssertionFailure()
           << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a << ") want ("
           << want.r << "," << want.g << "," << want.b << "," << want.a << ")";
}

} // namespace tevra_test
