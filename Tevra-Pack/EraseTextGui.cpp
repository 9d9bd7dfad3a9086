// Tevra-Erase Text: removes every occurrence of one text from another. Each
// search starts again at the beginning, so an occurrence that only forms when
// two pieces close up goes too ('aabb' without 'ab' is empty).
#include "mp_sdk_gui2.h"

namespace {

class EraseTextGui : public WhGuiInvisibleBase {
public:
    EraseTextGui() {
        initializePin(text, &EraseTextGui::onChange);  // 0
        initializePin(erase, &EraseTextGui::onChange); // 1
        initializePin(result);                         // 2
    }
    ~EraseTextGui() override = default;

private:
    void onChange() {
        std::wstring working = text.getValue();
        const std::wstring& pattern = erase.getValue();
        if (!pattern.empty())
            for (auto at = working.find(pattern); at != std::wstring::npos;
                 at = working.find(pattern))
                working.erase(at, pattern.size());
        result = working;
    }

    StringGuiPin text;
    StringGuiPin erase;
    StringGuiPin result;
};

const bool registered = wh::Register<EraseTextGui>::withId(L"Tevra-Erase Text");

} // namespace
