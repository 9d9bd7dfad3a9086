#include "ResetGuiBase.h"

#include <cstdlib>
#include <limits>

#include "ControlSupport.h"
#include "ResetSeams.h"

namespace tevra {

std::int64_t elapsedMs(std::int64_t earlier, std::int64_t now) {
    std::int64_t ns;
    if (__builtin_sub_overflow(now, earlier, &ns))
        ns = now < earlier ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
    return ns / 1000000;
}

float unitRandom(std::int64_t t, int r) {
    // The sum wraps instead of overflowing; a real clock never comes near.
    const auto sum =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(t) + static_cast<std::uint64_t>(r));
    const std::int64_t k = sum % RAND_MAX;
    return static_cast<float>(k) * static_cast<float>(1.0 / RAND_MAX);
}

void ResetGuiBase::pressed(bool anyDown) {
    if (anyDown) {
        // The window in whole milliseconds; a NaN window allows no double press.
        if (elapsedMs(lastPress_, steadyNanoseconds()) < saturatingInt(DoubleClickTime))
            Value = Default;
        lastPress_ = steadyNanoseconds();
    } else if (Lock) {
        Value = Default;
    }
}

void ResetGuiBase::resetTrigger(bool anyUp, bool anyDown) {
    if (resetHeld_ && anyUp) Value = Default;
    resetHeld_ = anyDown;
}

void ResetGuiBase::randomizeTrigger(bool anyUp, bool anyDown, float low, float high) {
    if (Lock) return;
    // The difference first, in float: [0, 1] with low 0 and high 1 is u itself.
    if (randomizeHeld_ && anyUp)
        Value = unitRandom(steadyNanoseconds(), randomTerm()) * (high - low) + low;
    randomizeHeld_ = anyDown;
}

} // namespace tevra
