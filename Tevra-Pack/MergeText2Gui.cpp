// Tevra-Merge Text 2: the inputs from pin 3 on, joined with the separator of
// pin 1, to pin 2 and then to pin 0.
#include "MergeTextBase.h"

namespace {

class MergeText2Gui : public MergeTextBase {
public:
    explicit MergeText2Gui(wh::IMpUnknown* host = nullptr) : MergeTextBase(host, 3) {
        initializePin(0, result);
        initializePin(1, separator, &MergeText2Gui::onSetSpare);
        initializePin(2, resultCopy);
    }
    ~MergeText2Gui() override = default;

private:
    void assignResult(const std::wstring& text) override {
        resultCopy = text;
        result = text;
    }

    StringGuiPin result;
    StringGuiPin resultCopy;
};

} // namespace

// With no host: it arrives afterwards through setHost. The guard stops
// exceptions at the slots.
wh::IMpUnknown* createMergeText2Gui3() {
    return (new wh_gui::FirstInterfaceGuard<MergeText2Gui>())->mainInterface();
}

namespace {
const bool registered =
    RegisterPlugin(wh::SUB_TYPE_GUI, L"Tevra-Merge Text 2", &createMergeText2Gui3) == 0;
} // namespace
