// Tevra-Midi Monitor, the audio half: the monitor's pins in the order that
// the description and the display half expect.
#include "MonitorBase.h"

namespace {

class MidiMonitor : public tevra::MonitorBase {
public:
    MidiMonitor() {
        initializePin(Lines);
        initializePin(LineTypes);
        initializePin(MidiIn);
        initializePin(MaxLines);
        initializePin(ShowNotes);
        initializePin(ShowAftertouch);
        initializePin(ShowPitchBend);
        initializePin(ShowControllers);
        initializePin(ShowSystem);
        initializePin(Pause);
        initializePin(Clear);
    }
};

const bool registered = wh::Register<MidiMonitor>::withId(L"Tevra-Midi Monitor");

} // namespace
