// Standard MIDI Files put together byte by byte, for tests that play them
// through wh-host --midi.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wh_test {

// Bytes of a track (or a message) from a list of byte values.
inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// A delta time (or length) as a variable-length number.
inline std::string vlq(std::uint32_t v) {
    std::string s(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return s;
}

// A format 1 file of the given tracks (each the bytes after "MTrk" and its
// length), `division` ticks a quarter note.
inline std::string midiFile(const std::vector<std::string>& tracks, int division = 96) {
    auto be = [](std::uint32_t v, int count) {
        std::string s;
        for (int i = count - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    std::string file = "MThd" + be(6, 4) + be(1, 2) +
                       be(static_cast<std::uint32_t>(tracks.size()), 2) +
                       be(static_cast<std::uint32_t>(division), 2);
    for (const std::string& t : tracks)
        file += "MTrk" + be(static_cast<std::uint32_t>(t.size()), 4) + t;
    return file;
}

} // namespace wh_test
