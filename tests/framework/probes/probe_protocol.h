// What the probe modules and their tests agree on.
#pragma once

#include <cstdint>

namespace probe {

// Reports travel as values of this pin id.
inline constexpr std::int32_t PROBE_LOG_PIN = 1000;

// Values of a probe's command pin.
inline constexpr std::int32_t CMD_SLEEP = 1;       // setSleep(true)
inline constexpr std::int32_t CMD_WAKE = 2;        // setSleep(false)
inline constexpr std::int32_t CMD_ALT_BLOCK = 3;   // setSubProcess(alternative)
inline constexpr std::int32_t CMD_MAIN_BLOCK = 4;  // setSubProcess(main)
inline constexpr std::int32_t CMD_OUT_STOP = 5;    // output setStreaming(false)
inline constexpr std::int32_t CMD_OUT_START = 6;   // output setStreaming(true)
inline constexpr std::int32_t CMD_RESET_SLEEP = 7; // resetSleepCounter()
inline constexpr std::int32_t CMD_THROW = 8;       // the handler throws

// What the slot-throwing probes throw, one probe id each.
enum ThrowKind : std::int32_t { THROW_BAD_ALLOC, THROW_RUNTIME_ERROR, THROW_NOT_AN_EXCEPTION };

// What the log probe answers to a message.
inline constexpr std::int32_t MESSAGE_ANSWER = 7;

// Pin ids of the log probe.
enum LogPin : std::int32_t {
    LOG_AUDIO_IN,
    LOG_AUDIO_OUT,
    LOG_FLOAT_IN,
    LOG_INT_IN,
    LOG_BOOL_IN,
    LOG_TEXT_IN,
    LOG_BLOB_IN,
    LOG_MIDI_IN,
    LOG_FLOAT_OUT,
    LOG_INT_OUT,
    LOG_BOOL_OUT,
    LOG_TEXT_OUT,
    LOG_BLOB_OUT,
    LOG_MIDI_OUT,
    LOG_COMMAND
};

} // namespace probe
