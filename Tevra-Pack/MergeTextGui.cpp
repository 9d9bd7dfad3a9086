// Tevra-Merge Text: the inputs from pin 2 on, joined with the separator of
// pin 0, to pin 1.
#include "MergeTextBase.h"

namespace {

class MergeTextGui final : public MergeTextBase {
public:
    explicit MergeTextGui(wh::IMpUnknown* host) : MergeTextBase(host, 2) {
        initializePin(0, separator, &MergeTextGui::onSetSpare);
        initializePin(1, result);
    }
    ~MergeTextGui() override = default;

private:
    void assignResult(const std::wstring& text) override { result = text; }

    StringGuiPin result;
};

} // namespace

// The host arrives afterwards through setHost.
wh::IMpUnknown* createMergeTextGui3() { return (new MergeTextGui(nullptr))->mainInterface(); }

namespace {
const bool registered =
    RegisterPlugin(wh::SUB_TYPE_GUI, L"Tevra-Merge Text", &createMergeTextGui3) == 0;
} // namespace
