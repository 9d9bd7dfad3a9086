// ZO-MidSideEnc and ZO-MidSideDec: the same sum/difference transform, each
// divided by the float nearest to sqrt 2 (a division, not a product with
// the reciprocal: that would change the bits). Both outputs always stream.
#include "ZoCommon.h"

namespace {

using namespace zo;

// Inputs A, B (pins 0, 1) and outputs (A + B) / sqrt 2, (A - B) / sqrt 2
// (pins 2, 3): Left, Right -> Mid, Side when encoding, Mid, Side -> Left,
// Right when decoding.
class SumDifference : public MpBase2 {
public:
    SumDifference() {
        initializePin(A);
        initializePin(B);
        initializePin(Sum);
        initializePin(Difference);
    }

    void onSetPins() override {
        Sum.setStreaming(true);
        Difference.setStreaming(true);
        setSubProcess(&SumDifference::subProcess);
    }

    void subProcess(int32 frames) { // [audio]
        const int32 pos = getBlockPosition();
        if (!A.getBuffer() || !B.getBuffer() || !Sum.getBuffer() || !Difference.getBuffer()) return;
        const float* a = A.getBuffer() + pos;
        const float* b = B.getBuffer() + pos;
        float* sum = Sum.getBuffer() + pos;
        float* difference = Difference.getBuffer() + pos;
        for (int32 i = 0; i < frames; ++i) {
            const float x = a[i], y = b[i];
            sum[i] = (x + y) / 1.4142135f;
            difference[i] = (x - y) / 1.4142135f;
        }
    }

private:
    AudioInPin A;
    AudioInPin B;
    AudioOutPin Sum;
    AudioOutPin Difference;
};

class Zomidside : public SumDifference {};    // Left, Right -> Mid, Side
class Zomidsidedec : public SumDifference {}; // Mid, Side -> Left, Right

const bool registeredEncoder = wh::Register<Zomidside>::withId(L"ZO-MidSideEnc");
const bool registeredDecoder = wh::Register<Zomidsidedec>::withId(L"ZO-MidSideDec");

} // namespace
