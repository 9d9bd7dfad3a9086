#pragma once
// The meter that the conformance and differential tests run: the built module file.

#include "loudness_module.h"

namespace loudness_test {

inline MeterTrace runMeter(const Programme& p, const RunOptions& options = {}) {
    return runModule(p, options);
}

} // namespace loudness_test
