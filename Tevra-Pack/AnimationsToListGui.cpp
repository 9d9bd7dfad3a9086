// Tevra-Animations to List: float items joined with commas, four decimals each.
#include "ListJoinerGui.h"

namespace {

class AnimationsToListGui : public tevra::ListJoinerGui<tevra::FloatItems> {
public:
    AnimationsToListGui() : ListJoinerGui(L',') {}
};

const bool registered = wh::Register<AnimationsToListGui>::withId(L"Tevra-Animations to List");

} // namespace
