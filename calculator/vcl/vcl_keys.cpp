/*
 * Translates Qt key codes into the layer's virtual-key codes and into the character a key press
 * types. virtualKeyFromQt first tries codes specific to the numeric keypad when the press came
 * from it, then falls back to the main-keyboard mapping that both share. keyCharFromQt gives
 * control characters for four editing keys. Otherwise it passes the typed text unit through unless
 * that unit is a control code.
 */
#include "vcl_keys.h"

#include <Qt>

namespace vcl {

std::uint16_t virtualKeyFromQt(int qtKey, bool keypad) {
    if (keypad) {
        // Keypad digits map by offset, so a keypad 7 gives 96 + 7 = 103.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<std::uint16_t>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Slash: return VK_DIVIDE;
        case Qt::Key_Period:
        // A keypad comma gives the same decimal key as its period.
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Enter: return VK_RETURN;
        default: break; // keypad arrows and the like map as the main keys
        }
    }
    // Letters map by offset from 'A', so Key_C gives 'A' + 2 = 'C', and main-row digits give their
    // characters.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<std::uint16_t>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<std::uint16_t>('0' + (qtKey - Qt::Key_0));
    // Key_F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // The main keyboard's plus and minus keys are not the keypad's.
    case Qt::Key_Plus:
    // Both symbols of each pair below give one code, so shifted and unshifted presses of a key
    // agree.
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    // Keys without an entry give 0, which callers read as "no code".
    default: return 0;
    }
}

wchar_t keyCharFromQt(int qtKey, char32_t firstTextUnit) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return L'\r';
    case Qt::Key_Backspace: return L'\b';
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return L'\t';
    default: break;
    }
    // Control units and DEL type nothing, so Ctrl+C, whose text unit is 3, gives 0.
    if (firstTextUnit < 32 || firstTextUnit == 127) return 0;
    return static_cast<wchar_t>(firstTextUnit);
}

} // namespace vcl
