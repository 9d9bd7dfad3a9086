// Tevra-Texts to List: text items joined with commas.
#include "ListJoinerGui.h"

namespace {

class TextsToListGui : public tevra::ListJoinerGui<tevra::TextItems> {
public:
    TextsToListGui() : ListJoinerGui(L',') {}
};

const bool registered = wh::Register<TextsToListGui>::withId(L"Tevra-Texts to List");

} // namespace
