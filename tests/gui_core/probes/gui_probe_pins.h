// Ids and pin numbers of the GUI probe modules, shared with their tests.
#pragma once

#include <cstdint>

namespace gui_probe {

namespace ids {
inline constexpr const wchar_t* Pins = L"GuiProbe-Pins";
inline constexpr const wchar_t* Change = L"GuiProbe-Change";
inline constexpr const wchar_t* First = L"GuiProbe-First";
inline constexpr const wchar_t* Timer = L"GuiProbe-Timer";
inline constexpr const wchar_t* Services = L"GuiProbe-Services";
inline constexpr const wchar_t* Throwing = L"GuiProbe-Throwing";           // sub-types 1 and 2
inline constexpr const wchar_t* ThrowingDrawn = L"GuiProbe-ThrowingDrawn"; // sub-type 2
} // namespace ids

namespace pins {
// PinsProbe
inline constexpr std::int32_t IntTarget = 0, FloatTarget = 1, BoolTarget = 10, TextTarget = 11,
                              BlobTarget = 12, IntSource = 13, FloatSource = 14, BoolSource = 15,
                              TextSource = 16, BlobSource = 17, Utf8Source = 18, TextToUtf8 = 19,
                              Utf8Out = 20, VoiceProbe = 30, LastVoice = 31, Echo = 32,
                              TryTransmit = 33, TransmitResult = 34;
inline constexpr std::int32_t Shadowed = 90; // transmitted by a pin that must never be found
inline constexpr std::int32_t Nowhere = 91;  // a transmission that needs the host
// ChangeProbe: pins 0..4 int, float, bool, text, blob
inline constexpr std::int32_t Changed = 50;
// FirstInterfaceProbe: 0 target, 1 source, 2 voice probe; the voice comes back on 3
// TimerProbe
inline constexpr std::int32_t StartMs = 0, StartDefault = 1, Stop = 2, DefaultMs = 3,
                              TicksUntilFalse = 4, StopInTick = 5;
inline constexpr std::int32_t Tick = 60;
// ServicesProbe
inline constexpr std::int32_t MenuItems = 0, MenuX = 1, MenuY = 2, OpenMenu = 3, DropMenu = 4,
                              MenuResult = 5, MenuSelected = 6, Extensions = 7, InitialPath = 8,
                              OpenDialog = 9, DropDialog = 10, DialogResult = 11, DialogPath = 12,
                              ContextItems = 13, Tooltip = 14, ResourceName = 15, ResourceType = 16,
                              Resolve = 17, ResolveResult = 18, ResolvedPath = 19,
                              ResourceBytes = 20, FileName = 21, ShowResult = 22;
// The throwing probes: what every overridden slot throws (Kind), a pin whose handler
// throws and a pin whose stored value throws when the host sets it.
inline constexpr std::int32_t Kind = 0, ThrowingHandler = 1, ThrowingValue = 2;
enum ThrowKind : std::int32_t { BadAlloc = 0, RuntimeError = 1, NotAnException = 2 };
} // namespace pins

} // namespace gui_probe
