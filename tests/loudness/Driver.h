#pragma once
// The meter that the conformance and differential tests run.

#include "MeasurementDriver.h"

namespace loudness_test {

inline MeterTrace runMeter(const Programme& p, const RunOptions& options = {}) {
    return runMeasurement(p, options);
}

} // namespace loudness_test
