// The four constants: Value In copied to Value Out, which transmits when the
// copy differs (a float pin: unequal or unordered, so NaN always goes).
#include <string>

#include "mp_sdk_gui2.h"

namespace {

template <class Pin>
class ConstantGui : public WhGuiInvisibleBase {
public:
    ConstantGui() {
        initializePin(ValueIn, &ConstantGui::onPinIn);
        initializePin(ValueOut);
    }

    void onPinIn() { ValueOut = ValueIn; }

private:
    Pin ValueIn;
    Pin ValueOut;
};

class ConstantBoolGui : public ConstantGui<MpGuiPin<bool>> {};
class ConstantFloatGui : public ConstantGui<MpGuiPin<float>> {};
class ConstantIntGui : public ConstantGui<MpGuiPin<std::int32_t>> {};
class ConstantTextGui : public ConstantGui<StringGuiPin> {};

const bool registered = wh::Register<ConstantBoolGui>::withId(L"Tevra-Constant Bool") &&
                        wh::Register<ConstantFloatGui>::withId(L"Tevra-Constant Float") &&
                        wh::Register<ConstantIntGui>::withId(L"Tevra-Constant Int") &&
                        wh::Register<ConstantTextGui>::withId(L"Tevra-Constant Text");

} // namespace
