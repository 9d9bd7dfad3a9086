// Tevra-List of Lists: text items joined with semicolons, so that the items may hold comma lists.
#include "ListJoinerGui.h"

namespace {

class ListOfListsGui : public tevra::ListJoinerGui<tevra::TextItems> {
public:
    ListOfListsGui() : ListJoinerGui(L';') {}
};

const bool registered = wh::Register<ListOfListsGui>::withId(L"Tevra-List of Lists");

} // namespace
