// The MIDI monitor's audio side: every message on the MIDI input becomes one
// line of text and a one-word type, kept in two logs that go out as texts
// (each entry followed by one comma, oldest first; a line has no comma).
//
// The logs are kept as those texts themselves, so a message appends to them
// and drops the oldest entry instead of rebuilding them, and nothing but the
// texts' own growth allocates. They hold at most kMaxLogLines entries
// whatever MaxLines says (a negative or huge MaxLines means that bound).
//
// "Changed in this event group" (MaxLines, Clear) is the framework's
// updated flag: a value event that repeats the value still counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mp_sdk_audio.h"

namespace tevra {

class LineText;
class MidiBytes;

// One log as its pin text: every entry followed by one comma.
class CommaLog {
public:
    // Strong guarantee: on a failed allocation the log is unchanged.
    void append(std::wstring_view entry);
    void dropOldest();
    void clear() {
        text_.clear();
        count_ = 0;
    }
    // The newest entry without its comma; empty for an empty log.
    std::wstring_view last() const;
    const std::wstring& text() const { return text_; }
    std::int32_t size() const { return count_; }
    void reserveFor(std::size_t chars) { text_.reserve(text_.size() + chars); }

private:
    std::wstring text_;
    std::int32_t count_ = 0;
};

class MonitorBase : public MpBase2 {
public:
    // Most entries either log keeps.
    static constexpr std::int32_t kMaxLogLines = 1024;
    static const wchar_t CONTROLLER_ENUM_LIST[];

    MonitorBase();

    using MpBase2::onMidiMessage;
    void onMidiMessage(int32 pinId, const unsigned char* data, int32 size) override;
    void onGraphStart() override;
    void onSetPins() override;
    void subProcess(int32 frames) { sampleClock += frames; } // [audio]

protected:
    StringOutPin Lines;
    StringOutPin LineTypes;
    MidiInPin MidiIn;
    IntInPin MaxLines;
    BoolInPin ShowNotes;
    BoolInPin ShowAftertouch;
    BoolInPin ShowPitchBend;
    BoolInPin ShowControllers;
    BoolInPin ShowSystem;
    BoolInPin Pause;
    BoolInPin Clear;

private:
    struct NoteState {
        bool on = false;
        std::int64_t time = 0; // sample clock of the last note on or off
    };

    // The detail text and type of one message; an empty detail when its
    // filter is off.
    const wchar_t* formatDetail(const MidiBytes& m, LineText& line);
    void formatNote(bool on, int channel, unsigned d1, unsigned d2, LineText& line);
    std::int32_t lineLimit() const;
    void emptyLogs();
    void sendLogs();

    std::array<std::wstring, 128> controllerNames;
    std::int64_t sampleClock = 0;
    std::array<std::array<NoteState, 128>, 16> notes{};
    CommaLog lineLog;
    CommaLog typeLog;
};

} // namespace tevra
