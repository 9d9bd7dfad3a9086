// Tevra-Merge Text: the inputs from pin 2 on, joined with the separator of
// pin 0, to pin 1.
#include "MergeTextBase.h"

namespace {

class MergeTextGui : public MergeTextBase {
public:
    explicit MergeTextGui(wh::IMpUnknown* host = nullptr) : MergeTextBase(host, 2) {
        initializePin(0, separator, &MergeTextGui::onSetSpare);
        initializePin(1, result);
    }
    ~MergeTextGui() override = default;

private:
    void assignResult(const std::wstring& text) override { result = text; }

    StringGuiPin result;
};

} // namespace

// With no host: it arrives afterwards through setHost. The guard stops
// exceptions at the slots.
wh::IMpUnknown* createMergeTextGui3() {
    return (new wh_gui::FirstInterfaceGuard<MergeTextGui>())->mainInterface();
}

namespace {
const bool registered =
    RegisterPlugin(wh::SUB_TYPE_GUI, L"Tevra-Merge Text", &createMergeTextGui3) == 0;
} // namespace
