#include "MonitorBase.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "it_enum_list.h"

namespace tevra {

namespace {

const wchar_t* const kNoteNames[12] = {L"C ", L"C#", L"D ", L"D#", L"E ", L"F ",
                                       L"F#", L"G ", L"G#", L"A ", L"A#", L"B "};

const wchar_t kNote[] = L"Note";
const wchar_t kAftertouch[] = L"Aftertouch";
const wchar_t kControl[] = L"Control";
const wchar_t kBender[] = L"Bender";
const wchar_t kSystem[] = L"System";
const wchar_t kOther[] = L"Other";

} // namespace

// The bytes of one message from outside: a byte past its end reads as 0, so
// no form reads out of bounds whatever the size says.
class MidiBytes {
public:
    MidiBytes(const unsigned char* data, std::int32_t size)
        : data_(data), size_(data && size > 0 ? size : 0) {}
    unsigned operator[](std::int32_t i) const { return i >= 0 && i < size_ ? data_[i] : 0u; }
    std::int32_t size() const { return size_; }

private:
    const unsigned char* data_;
    std::int32_t size_;
};

// One line, built in place: the longest line (an exclusive dump) is 81
// characters, so formatting a message allocates nothing. Numbers are
// written by std::to_chars, which follows the C locale's rules whatever the
// process locale is.
class LineText {
public:
    void put(wchar_t c) {
        if (n_ < kCapacity) chars_[n_++] = c;
    }
    void text(std::wstring_view s) {
        for (wchar_t c : s) put(c);
    }
    void blanks(int count) {
        for (int i = 0; i < count; ++i) put(L' ');
    }
    void sep() { put(L' '); }
    // Right-aligned in a field of `width` characters.
    void integer(std::int64_t v, int width, int base = 10) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v, base).ptr;
        field(digits, end, width);
    }
    void hex(std::int64_t v, int width) { integer(v, width, 16); }
    // "2 significant digits" as C's %.2g.
    void general2(double v, int width) {
        char digits[32];
        const auto r =
            std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 2);
        field(digits, r.ec == std::errc() ? r.ptr : digits, width);
    }
    // As C's %.4f.
    void fixed4(double v) {
        char digits[64];
        const auto r =
            std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 4);
        field(digits, r.ec == std::errc() ? r.ptr : digits, 0);
    }
    std::wstring_view view() const { return {chars_, static_cast<std::size_t>(n_)}; }
    int size() const { return n_; }

private:
    static constexpr int kCapacity = 128;

    void field(const char* first, const char* last, int width) {
        blanks(width - static_cast<int>(last - first));
        for (const char* c = first; c < last; ++c) put(static_cast<wchar_t>(*c));
    }

    wchar_t chars_[kCapacity];
    int n_ = 0;
};

void CommaLog::append(std::wstring_view entry) {
    reserveFor(entry.size() + 1);
    text_.append(entry);
    text_.push_back(L',');
    ++count_;
}

void CommaLog::dropOldest() {
    if (count_ == 0) return;
    text_.erase(0, text_.find(L',') + 1); // an entry holds no comma
    --count_;
}

std::wstring_view CommaLog::last() const {
    if (count_ == 0) return {};
    const std::wstring_view all(text_.data(), text_.size() - 1); // without the final comma
    const std::size_t comma = all.rfind(L',');
    return comma == std::wstring_view::npos ? all : all.substr(comma + 1);
}

const wchar_t MonitorBase::CONTROLLER_ENUM_LIST[] =
    L"<none>=-1"
    L",0 - Bank Select,1 - Mod Wheel,2 - Breath,3 - Undefined"
    L",4 - Foot,5 - Porta Time,6 - Data Entry MSB,7 - Volume"
    L",8 - Balance,9 - Undefined,10 - Pan,11 - Expression"
    L",12 - Effect 1,13 - Effect 2,14 - Undefined,15 - Undefined"
    L",16 - General,17 - General,18 - General,19 - General"
    L",20 - Undefined,21 - Undefined,22 - Undefined,23 - Undefined"
    L",24 - Undefined,25 - Undefined,26 - Undefined,27 - Undefined"
    L",28 - Undefined,29 - Undefined,30 - Undefined,31 - Undefined"
    L",32 - Undefined,33 - Mod Wheel LSB,34 - Breath LSB,35 - Undefined LSB"
    L",36 - Foot LSB,37 - Porta Time LSB,38 - Data Entry LSB,39 - Volume LSB"
    L",40 - Balance LSB,41 - Undefined LSB,42 - Pan LSB,43 - Expression LSB"
    L",44 - Effect 1 LSB,45 - Effect 2 LSB,46 - Undefined LSB,47 - Undefined LSB"
    L",48 - General LSB,49 - General LSB,50 - General LSB,51 - General LSB"
    L",52 - Undefined LSB,53 - Undefined LSB,54 - Undefined LSB,55 - Undefined LSB"
    L",56 - Undefined LSB,57 - Undefined LSB,58 - Undefined LSB,59 - Undefined LSB"
    L",60 - Undefined LSB,61 - Undefined LSB,62 - Undefined LSB,63 - Undefined LSB"
    L",64 - Sustain Pedal,65 - Portamento,66 - Sostenuto,67 - Soft Pedal"
    L",68 - Legato Footswitch,69 - Hold 2,70 - Sound Variation,71 - Sound Timbre"
    L",72 - Release Time,73 - Attack Time,74 - Brightness,75 - Sound"
    L",76 - Sound,77 - Sound,78 - Sound,79 - Sound"
    L",80 - General,81 - General,82 - General,83 - General"
    L",84 - Portamento,85 - Undefined,86 - Undefined,87 - Undefined"
    L",88 - HiRes Velocity,89 - Undefined,90 - Undefined,91 - Effects Level"
    L",92 - Tremelo Level,93 - Chorus Level,94 - Celeste Level,95 - Phaser Level"
    L",96 - Data Increment,97 - Data Decrement,98 - NRPN LSB,99 - NRPN MSB"
    L",100 - RPN LSB,101 - RPN MSB,102 - Undefined,103 - Undefined"
    L",104 - Undefined,105 - Undefined,106 - Undefined,107 - Undefined"
    L",108 - Undefined,109 - Undefined,110 - Undefined,111 - Undefined"
    L",112 - Undefined,113 - Undefined,114 - Undefined,115 - Undefined"
    L",116 - Undefined,117 - Undefined,118 - Undefined,119 - Undefined"
    L",120 - Sound Off,121 - Controllers Off,122 - Keybord Switch,123 - Notes Off"
    L",124 - Omni Off,125 - Omni On,126 - Monophonic,127 - Polyphonic";

MonitorBase::MonitorBase() {
    it_enum_list list(CONTROLLER_ENUM_LIST);
    for (list.First(); !list.IsDone(); list.Next()) {
        const enum_entry& e = list.CurrentItem();
        if (e.value < 0 || e.value >= static_cast<std::int32_t>(controllerNames.size())) continue;
        // "n - name": the name starts two characters after the first minus.
        const std::size_t minus = e.text.find(L'-');
        if (minus != std::wstring::npos && minus + 2 <= e.text.size())
            controllerNames[static_cast<std::size_t>(e.value)] = e.text.substr(minus + 2);
    }
    lineLog.append(L"Sound ON");
    typeLog.append(kOther);
}

void MonitorBase::onGraphStart() {
    MpBase2::onGraphStart();
    setSubProcess(&MonitorBase::subProcess);
    setSleep(false);
    // An emptied log sends the empty text.
    Lines = std::wstring(lineLog.last());
    LineTypes = std::wstring(typeLog.last());
}

void MonitorBase::onSetPins() {
    if (MaxLines.isUpdated()) emptyLogs();
    if (Clear.isUpdated() && !Clear.value) emptyLogs();
}

void MonitorBase::emptyLogs() {
    lineLog.clear();
    typeLog.clear();
    sendLogs();
}

void MonitorBase::sendLogs() {
    Lines = lineLog.text();
    LineTypes = typeLog.text();
}

std::int32_t MonitorBase::lineLimit() const {
    return MaxLines.value >= 0 && MaxLines.value <= kMaxLogLines ? MaxLines.value : kMaxLogLines;
}

void MonitorBase::onMidiMessage(int32, const unsigned char* data, int32 size) {
    const MidiBytes m(data, size);
    const unsigned s = m[0];
    LineText line;
    // Both prefixes are 7 characters: the detail starts in column 8.
    if (s >= 0xF0) {
        line.text(L" Sys  ");
    } else {
        const unsigned channel = (s & 15) + 1;
        line.blanks(2);
        line.put(static_cast<wchar_t>(L'0' + channel / 10));
        line.put(static_cast<wchar_t>(L'0' + channel % 10));
        line.blanks(2);
    }
    line.sep();
    const wchar_t* type = formatDetail(m, line);
    try {
        // A filtered message has no detail: its line is the prefix alone.
        if (line.size() > 8 && !Pause.value) {
            const std::wstring_view t(type);
            lineLog.reserveFor(static_cast<std::size_t>(line.size()) + 1);
            typeLog.reserveFor(t.size() + 1);
            lineLog.append(line.view());
            typeLog.append(t);
        }
        // One entry per message: the logs grow by one at most, and a new
        // limit comes with a MaxLines event, which empties them.
        if (lineLog.size() > lineLimit()) {
            lineLog.dropOldest();
            typeLog.dropOldest();
        }
        sendLogs();
    } catch (const std::bad_alloc&) {
        // Out of memory: this message's line is lost, the two logs stay in step.
    }
}

namespace {

// The single-note tuning form: key, then the pitch in semitones.
void tuningNote(unsigned key, unsigned semitone, unsigned hi, unsigned lo, LineText& line) {
    line.integer(key, 4);
    line.sep();
    line.general2((semitone * 16384.0 + hi * 128.0 + lo) / 16384.0, 5);
}

// A universal tuning message (7E or 7F, sub-id 08), if it is one and is long
// enough for the form that its fifth byte selects.
bool formatTuning(const MidiBytes& m, LineText& line) {
    if ((m[1] != 0x7E && m[1] != 0x7F) || m[3] != 0x08) return false;
    std::int32_t need = 5; // the form reads the bytes below this index
    std::int32_t at = -1;  // where key, semitone, hi and lo start; -1: bulk
    switch (m[4]) {
    case 0x01:
    case 0x04: break;
    case 0x02:
        need = 7;
        if (m[6] <= 1) { // one note
            at = 7;
            need = 11;
        }
        break;
    case 0x07:
        need = 8;
        if (m[7] <= 1) { // one note
            at = 8;
            need = 12;
        }
        break;
    default: at = 0; // key 240, the pitch in bytes 1 to 3
    }
    if (m.size() < need) return false;
    line.text(L"Tune        ");
    line.sep();
    if (at < 0)
        line.text(L"Bulk");
    else
        tuningNote(at == 0 ? 240 : m[at], m[at + 1], m[at + 2], m[at + 3], line);
    return true;
}

// The 20-byte form (7F 00 70 00 after F0): high-definition notes and
// controllers. Another kind in byte 8 gives no detail.
bool formatHighDefinition(const MidiBytes& m, LineText& line) {
    if (m.size() != 20 || m[1] != 0x7F || m[2] != 0x00 || m[3] != 0x70 || m[4] != 0x00)
        return false;
    const std::uint32_t word = m[12] | m[13] << 8 | m[14] << 16 | std::uint32_t{m[15]} << 24;
    switch (m[8] >> 4) {
    case 0x8:
    case 0x9:
        line.text(m[8] >> 4 == 0x8 ? L"HD Note OFF " : L"HD Note ON  ");
        line.sep();
        line.integer(m[10], 4);
        break;
    case 0xB: {
        const double value = (word & 0xFFF) * 9.536752e-7;
        line.text(L"HD Controller");
        line.sep();
        line.integer(word >> 20, 3);
        line.sep();
        if (m[10] == 0xFF) {
            line.blanks(5);
            line.sep();
            line.general2(value, 0);
        } else {
            line.integer(m[10], 5);
            line.sep();
            line.general2(value, 5);
        }
        break;
    }
    default: break;
    }
    return true;
}

// The note's name and octave (d1 / 12 - 2: -2 to 8), the value, the number.
void noteDetail(unsigned d1, unsigned d2, LineText& line) {
    line.sep();
    line.text(kNoteNames[d1 % 12]);
    line.integer(static_cast<int>(d1) / 12 - 2, 2);
    line.sep();
    line.integer(d2, 5);
    line.sep();
    line.text(L"  (");
    line.integer(d1, 0);
    line.put(L')');
}

void formatExclusive(const MidiBytes& m, LineText& line) {
    if (formatTuning(m, line) || formatHighDefinition(m, line)) return;
    line.text(L"Exclusive  ");
    for (std::int32_t i = 0; i < std::min(m.size(), 10); ++i) {
        line.sep();
        line.hex(m[i], 5);
    }
    if (m.size() > 10) line.text(L"...");
}

// The name left-aligned in 15 characters, then the status byte in two
// upper-case hex digits.
void fixedSystemText(std::wstring_view name, const wchar_t* status, LineText& line) {
    line.text(name);
    line.blanks(15 - static_cast<int>(name.size()));
    line.text(status);
}

void formatSystem(const MidiBytes& m, LineText& line) {
    const unsigned s = m[0];
    switch (s) {
    case 0xF0: formatExclusive(m, line); return;
    case 0xF1:
    case 0xF3:
        line.text(s == 0xF1 ? L"MTC QF (F1) " : L"SS (F3)     ");
        line.sep();
        line.hex(m[1], 4);
        return;
    case 0xF2:
        line.text(L"SPP (F2)    ");
        line.sep();
        line.hex(m[1], 4);
        line.hex(m[2], 5);
        return;
    case 0xF6: fixedSystemText(L"Tune Request", L"F6", line); return;
    case 0xF8: fixedSystemText(L"Clock", L"F8", line); return;
    case 0xFA: fixedSystemText(L"Clock Start", L"FA", line); return;
    case 0xFB: fixedSystemText(L"Clock Continue", L"FB", line); return;
    case 0xFC: fixedSystemText(L"Clock Stop", L"FC", line); return;
    case 0xFE: fixedSystemText(L"Active Sensing", L"FE", line); return;
    case 0xFF: fixedSystemText(L"System Reset", L"FF", line); return;
    default: // F4, F5, F7, F9, FD
        line.text(L"System      ");
        line.sep();
        line.hex(m[1], 4);
    }
}

} // namespace

void MonitorBase::formatNote(bool on, int channel, unsigned d1, unsigned d2, LineText& line) {
    NoteState& note = notes[static_cast<std::size_t>(channel)][d1];
    // A note on for a note that is off, or a note off for one that is on, at
    // the very sample of that note's last event.
    if (note.on != on && note.time == sampleClock) line.text(L"AMBIGUOUS !!!");
    line.text(on ? L"Note ON     " : L"Note OFF    ");
    note.on = on;
    note.time = sampleClock;
    noteDetail(d1, d2, line);
}

const wchar_t* MonitorBase::formatDetail(const MidiBytes& m, LineText& line) {
    const unsigned s = m[0], d1 = m[1] & 0x7F, d2 = m[2] & 0x7F;
    unsigned kind = s & 0xF0;
    if (kind == 0x90 && d2 == 0) kind = 0x80;
    switch (kind) {
    case 0x00: line.text(L"ZERO BYTES !!!"); return kOther;
    case 0x80:
    case 0x90:
        if (ShowNotes.value) formatNote(kind == 0x90, static_cast<int>(s & 15), d1, d2, line);
        return kNote;
    case 0xA0:
        if (!ShowAftertouch.value) return kAftertouch;
        line.text(L"Aftertouch  ");
        noteDetail(d1, d2, line);
        return kAftertouch;
    case 0xB0:
        if (!ShowControllers.value) return kControl;
        line.text(L"Controller  ");
        line.sep();
        line.integer(d1, 4);
        line.sep();
        line.integer(d2, 5);
        line.sep();
        line.text(L"  (");
        line.text(controllerNames[d1]);
        line.put(L')');
        return kControl;
    case 0xC0:
        line.text(L"Prog Change ");
        line.sep();
        line.blanks(4);
        line.sep();
        line.integer(d1 + 1, 5);
        return kOther;
    case 0xD0:
        if (!ShowAftertouch.value) return kAftertouch;
        line.text(L"Ch Pressure ");
        line.sep();
        line.blanks(4);
        line.sep();
        line.integer(d1, 5);
        return kAftertouch;
    case 0xE0: {
        if (!ShowPitchBend.value) return kBender;
        const int b = static_cast<int>(d2 * 128 + d1) - 8192;
        const double r = std::max(b * 0.000061042607 + 0.5, 0.0) * 2.0 - 1.0;
        line.text(L"Pitch Bender");
        line.sep();
        line.blanks(4);
        line.sep();
        line.integer(b, 5);
        line.sep();
        line.text(L"  (");
        line.fixed4(r);
        line.put(L')');
        return kBender;
    }
    case 0xF0:
        if (ShowSystem.value) formatSystem(m, line);
        return kSystem;
    default: // 10 to 70: a data byte where a status byte belongs
        line.text(L"Byte ");
        line.hex(kind, 2);
        line.blanks(5);
        line.sep();
        line.hex(d1, 4);
        line.sep();
        line.hex(d2, 5);
        return kOther;
    }
}

} // namespace tevra
