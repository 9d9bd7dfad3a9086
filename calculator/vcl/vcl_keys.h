// Virtual-key codes of the window layer and their mapping from Qt's keys.
#pragma once

#include <cstdint>

namespace vcl {

constexpr std::uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32,
                        VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37,
                        VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
                        VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109,
                        VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112, VK_OEM_PLUS = 187,
                        VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190;

// The virtual-key code of a Qt key (Qt::Key value); keypad tells whether the
// key came from the numeric keypad, which gives the keypad codes (107 for its
// plus). 0 for keys that have no code here.
std::uint16_t virtualKeyFromQt(int qtKey, bool keypad);

// The character a key press types, for the key-press event: the first unit
// of the typed text, or the control character of Enter, Backspace, Esc and
// Tab. 0 when the key types nothing.
wchar_t keyCharFromQt(int qtKey, char32_t firstTextUnit);

} // namespace vcl
