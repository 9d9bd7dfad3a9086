// Probe modules of the test-only module file. They report what the framework
// does to them, so that the framework is tested through the real boundary:
// every report is a UTF-8 line sent to the host as a value of pin
// PROBE_LOG_PIN, which no description lists.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "mp_sdk_audio.h"
#include "probe_protocol.h"

namespace {

std::string hex(const void* data, int size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Reports through the host as a value of the log pin.
template <class Base>
void report(Base& module, const std::string& line) {
    if (auto* h = module.getHost())
        h->sendPinValue(module.getBlockPosition(), probe::PROBE_LOG_PIN,
                        static_cast<wh::int32>(line.size()), line.data());
}

// Carries out a command of a probe's command pin.
template <class Probe>
void runCommand(Probe& p, wh::int32 command) {
    switch (command) {
    case probe::CMD_SLEEP: p.setSleep(true); break;
    case probe::CMD_WAKE: p.setSleep(false); break;
    case probe::CMD_ALT_BLOCK: p.setSubProcess(&Probe::subProcessAlt); break;
    case probe::CMD_MAIN_BLOCK: p.setSubProcess(&Probe::subProcessMain); break;
    case probe::CMD_OUT_STOP: p.out.setStreaming(false); break;
    case probe::CMD_OUT_START: p.out.setStreaming(true); break;
    case probe::CMD_RESET_SLEEP: p.resetSleepCounter(); break;
    case probe::CMD_THROW: throw std::runtime_error("probe command throws");
    default: break;
    }
}

// Copies its input; its output streams while its input does.
class ProbePass : public MpBase2 {
public:
    ProbePass() {
        initializePin(in);
        initializePin(out);
        setSubProcess(&ProbePass::subProcess);
    }
    void onSetPins() override { out.setStreaming(in.isStreaming()); }
    // The library's vectorised copy, which also allows one buffer for both.
    void subProcess(int32 frames) {
        if (frames <= 0) return;
        std::memmove(out.getBuffer() + getBlockPosition(), in.getBuffer() + getBlockPosition(),
                     static_cast<std::size_t>(frames) * sizeof(float));
    }

private:
    AudioInPin in;
    AudioOutPin out;
};

// Multiplies its input by a gain and reports the largest output magnitude.
class ProbeGain : public MpBase2 {
public:
    ProbeGain() {
        initializePin(in);
        initializePin(gain);
        initializePin(out);
        initializePin(peak);
        setSubProcess(&ProbeGain::subProcess);
    }
    void onSetPins() override { out.setStreaming(in.isStreaming() || gain.isUpdated()); }
    void subProcess(int32 frames) {
        const float* i = in.getBuffer() + getBlockPosition();
        float* o = out.getBuffer() + getBlockPosition();
        float largest = peak.value;
        for (int32 k = 0; k < frames; ++k) {
            o[k] = i[k] * gain.value;
            largest = std::max(largest, std::fabs(o[k]));
        }
        peak = largest;
    }

private:
    AudioInPin in;
    FloatInPin gain;
    AudioOutPin out;
    FloatOutPin peak;
};

// Sends every MIDI message it receives back out on its MIDI output at the
// same frame, so that a run's values show what arrived and when.
class ProbeMidi : public MpBase2 {
public:
    ProbeMidi() {
        initializePin(midiIn);
        initializePin(midiOut);
    }
    using MpBase2::onMidiMessage;
    void onMidiMessage(int32, const unsigned char* data, int32 size) override {
        midiOut.send(data, size);
    }

private:
    MidiInPin midiIn;
    MidiOutPin midiOut;
};

// A pin of every type; reports handlers, onSetPins, block calls, MIDI, graph
// start and streaming changes; echoes its control inputs to its outputs.
class ProbeLog : public MpBase2 {
public:
    using MpPluginBase::onMidiMessage;
    using MpPluginBase::receiveMessageFromGui;

    ProbeLog() {
        initializePin(in, &ProbeLog::onPin);
        initializePin(out);
        initializePin(floatIn, &ProbeLog::onPin);
        initializePin(intIn, &ProbeLog::onPin);
        initializePin(boolIn, &ProbeLog::onPin);
        initializePin(textIn, &ProbeLog::onPin);
        initializePin(blobIn, &ProbeLog::onPin);
        initializePin(midiIn);
        initializePin(floatOut);
        initializePin(intOut);
        initializePin(boolOut);
        initializePin(textOut);
        initializePin(blobOut);
        initializePin(midiOut);
        initializePin(command, &ProbeLog::onCommand);
        setSubProcess(&ProbeLog::subProcessMain);
    }

    void onPin(const wh::MpEvent* e) {
        bool updated = false;
        switch (e->pinId) {
        case 0: updated = in.isUpdated(); break;
        case 2: updated = floatIn.isUpdated(); break;
        case 3: updated = intIn.isUpdated(); break;
        case 4: updated = boolIn.isUpdated(); break;
        case 5: updated = textIn.isUpdated(); break;
        case 6: updated = blobIn.isUpdated(); break;
        default: break;
        }
        char f[64];
        std::snprintf(f, sizeof f, "%.9g", floatIn.value);
        report(*this, "handler " + std::to_string(e->pinId) + " u=" + std::to_string(updated) +
                          " f=" + f + " i=" + std::to_string(intIn.value));
    }
    void onCommand(const wh::MpEvent*) {
        report(*this, "command " + std::to_string(command.value));
        runCommand(*this, command.value);
    }
    void onSetPins() override {
        char f[64];
        std::snprintf(f, sizeof f, "%.9g", floatIn.value);
        report(*this, std::string("onSetPins in=") + std::to_string(in.isStreaming()) + "/" +
                          std::to_string(in.isUpdated()) + " f=" + f + "/" +
                          std::to_string(floatIn.isUpdated()) +
                          " i=" + std::to_string(intIn.value) + "/" +
                          std::to_string(intIn.isUpdated()) + " b=" + std::to_string(boolIn.value) +
                          "/" + std::to_string(boolIn.isUpdated()) + " t=" + std::string(textIn) +
                          "/" + std::to_string(textIn.isUpdated()) +
                          " tbytes=" + std::to_string(textIn.rawSize()) +
                          " blob=" + hex(blobIn.value.getData(), blobIn.value.getSize()) + "/" +
                          std::to_string(blobIn.isUpdated()));
        floatOut = floatIn.value;
        intOut = intIn.value;
        boolOut = boolIn.value;
        textOut = textIn.value;
        blobOut = blobIn.value;
    }
    void onMidiMessage(int32 pinId, const unsigned char* data, int32 size) override {
        report(*this, "midi " + std::to_string(pinId) + " " + hex(data, size));
        midiOut.send(data, size);
    }
    void onGraphStart() override {
        report(*this, "graphStart");
        MpBase2::onGraphStart();
    }
    void OnPinStreamingChange(bool isStreaming) override {
        report(*this, "streaming " + std::to_string(isStreaming));
        MpBase2::OnPinStreamingChange(isStreaming);
    }
    int32 receiveMessageFromGui(int32 id, int32 size, const void*) override {
        report(*this, "message " + std::to_string(id) + " " + std::to_string(size));
        return probe::MESSAGE_ANSWER;
    }
    void subProcessMain(int32 frames) { block("block", frames); }
    void subProcessAlt(int32 frames) { block("alt", frames); }

    AudioInPin in;
    AudioOutPin out;

private:
    void block(const char* name, int32 frames) {
        report(*this, std::string(name) + " " + std::to_string(getBlockPosition()) + " " +
                          std::to_string(frames));
        const float* i = in.getBuffer();
        float* o = out.getBuffer();
        if (!i || !o) return;
        for (int32 k = 0; k < frames; ++k) o[getBlockPosition() + k] = i[getBlockPosition() + k];
    }

    FloatInPin floatIn;
    IntInPin intIn;
    BoolInPin boolIn;
    StringInPin textIn;
    BlobInPin blobIn;
    MidiInPin midiIn;
    FloatOutPin floatOut;
    IntOutPin intOut;
    BoolOutPin boolOut;
    StringOutPin textOut;
    BlobOutPin blobOut;
    MidiOutPin midiOut;
    IntInPin command;
};

// The same reports for a module on the base whose block functions take a
// buffer offset.
class ProbeOffset : public MpBase {
public:
    ProbeOffset() {
        initializePin(in);
        initializePin(out);
        initializePin(command, &ProbeOffset::onCommand);
        initializePin(1, shadow, &ProbeOffset::onShadow); // id taken: not registered
        setSubProcess(&ProbeOffset::subProcessMain);
    }
    void onCommand(const wh::MpEvent*) { runCommand(*this, command.value); }
    void onShadow(const wh::MpEvent*) { report(*this, "shadow"); }
    void onSetPins() override { report(*this, "onSetPins " + std::to_string(getBlockPosition())); }
    void subProcessMain(int32 offset, int32 frames) { block("block", offset, frames); }
    void subProcessAlt(int32 offset, int32 frames) { block("alt", offset, frames); }

    AudioInPin in;
    AudioOutPin out;

private:
    void block(const char* name, int32 offset, int32 frames) {
        report(*this,
               std::string(name) + " " + std::to_string(offset) + " " + std::to_string(frames));
        if (!in.getBuffer() || !out.getBuffer()) return;
        for (int32 k = 0; k < frames; ++k) out.getBuffer()[offset + k] = in.getBuffer()[offset + k];
    }

    IntInPin command;
    FloatInPin shadow;
};

// Allocates the number of bytes its pin asks for, once with new and once
// with malloc, when the value arrives.
class ProbeAlloc : public MpBase2 {
public:
    ProbeAlloc() { initializePin(bytes); }
    ~ProbeAlloc() override { drop(); }
    void onSetPins() override {
        drop();
        if (bytes.value <= 0) return;
        viaNew = new char[bytes.value];
        viaMalloc = static_cast<char*>(std::malloc(static_cast<size_t>(bytes.value)));
        std::memset(viaNew, 1, static_cast<size_t>(bytes.value));
        if (viaMalloc) std::memset(viaMalloc, 1, static_cast<size_t>(bytes.value));
    }

private:
    void drop() {
        delete[] viaNew;
        std::free(viaMalloc);
        viaNew = nullptr;
        viaMalloc = nullptr;
    }
    IntInPin bytes;
    char* viaNew = nullptr;
    char* viaMalloc = nullptr;
};

class ProbeThrow : public MpBase2 {
public:
    ProbeThrow() { throw std::runtime_error("probe refuses to be made"); }
};

// Takes the host's interfaces, then throws.
class ProbeThrowHost : public MpBase2 {
public:
    int32 setHost(wh::IMpUnknown* host) override {
        MpBase2::setHost(host);
        throw std::runtime_error("probe refuses its host");
    }
};

[[noreturn]] void throwKind(wh::int32 kind) {
    if (kind == probe::THROW_BAD_ALLOC) throw std::bad_alloc();
    if (kind == probe::THROW_RUNTIME_ERROR) throw std::runtime_error("probe slot throws");
    throw kind;
}

// An audio input whose buffer handover throws.
template <wh::int32 Kind>
class ThrowingBufferPin : public AudioInPin {
public:
    void setBuffer(float*) override { throwKind(Kind); }
};

// Throws what Kind names from behind every audio slot that reaches module
// code: its own overrides, a pin's buffer handover, its pin-change handler.
template <wh::int32 Kind>
class ProbeThrowSlots : public MpBase2 {
public:
    ProbeThrowSlots() { initializePin(signal); }
    using MpBase2::receiveMessageFromGui;

    // Asking a module for the host's own interface throws.
    int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        if (iid == wh::MP_IID_HOST) throwKind(Kind);
        return MpBase2::queryInterface(iid, object);
    }
    int32 setHost(wh::IMpUnknown* host) override {
        MpBase2::setHost(host);
        throwKind(Kind);
    }
    int32 open() override { throwKind(Kind); }
    int32 receiveMessageFromGui(int32, int32, const void*) override { throwKind(Kind); }
    void onSetPins() override { throwKind(Kind); }

private:
    ThrowingBufferPin<Kind> signal;
};

wh::IMpUnknown* createPass() { return (new ProbePass())->mainInterface(); }
wh::IMpUnknown* createThrowing() { return (new ProbeThrow())->mainInterface(); }
wh::IMpUnknown* createNothing() { return nullptr; }

const bool registered[] = {
    wh::Register<ProbePass>::withId(L"Probe Pass"),
    wh::Register<ProbeGain>::withId(L"Probe Gain"),
    wh::Register<ProbeLog>::withId(L"Probe Log"),
    wh::Register<ProbeMidi>::withId(L"Probe Midi"),
    wh::Register<ProbeOffset>::withId(L"Probe Offset"),
    wh::Register<ProbeAlloc>::withId(L"Probe Alloc"),
    wh::Register<ProbeThrow>::withId(L"Probe Throw"),
    wh::Register<ProbeThrowHost>::withId(L"Probe Throw Host"),
    wh::Register<ProbeThrowSlots<probe::THROW_BAD_ALLOC>>::withId(L"Probe Throws Bad Alloc"),
    wh::Register<ProbeThrowSlots<probe::THROW_RUNTIME_ERROR>>::withId(L"Probe Throws Error"),
    wh::Register<ProbeThrowSlots<probe::THROW_NOT_AN_EXCEPTION>>::withId(L"Probe Throws Value"),
    // The first registration of a key stays.
    RegisterPlugin(0, L"Probe Dup", &createPass) == 0,
    RegisterPlugin(0, L"Probe Dup", &createThrowing) == 0,
    RegisterPlugin(0, L"Probe No Create", nullptr) == 0,
    RegisterPlugin(0, L"Probe Null", &createNothing) == 0,
    RegisterPluginXml("<ignored/>") == 0,
};

} // namespace
