// The module of the boundary tests' own module file: it hands a text pin's value back
// unchanged and as UTF-8, so that a test sees the platform's wide text (UTF-16 with
// 2-byte wchar_t, UTF-32 with 4-byte) cross the boundary both ways and the converter
// at work inside a module file.
#include <string>

#include "mp_sdk_audio.h"
#include "mp_text_convert.h"

namespace {

class BoundaryText : public MpBase2 {
public:
    BoundaryText() {
        initializePin(textIn);
        initializePin(textOut);
        initializePin(utf8Out);
    }
    void onSetPins() override {
        if (!textIn.isUpdated()) return;
        textOut = textIn.value;
        const std::string utf8 = wh::utf8FromWide(textIn.value);
        MpBlob bytes;
        bytes.setValueRaw(utf8.size(), utf8.data());
        utf8Out = bytes;
    }

private:
    StringInPin textIn;
    StringOutPin textOut;
    BlobOutPin utf8Out;
};

const bool registered = wh::Register<BoundaryText>::withId(L"Boundary Text");

} // namespace
