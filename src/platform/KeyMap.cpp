// The one table from Qt keys to Mac virtual key codes (ANSI layout positions).
#include "platform/KeyMap.h"

#include <QHash>

namespace platform {
namespace {

// Translates Qt key values and modifier flags into Mac ones through two constant hash tables, one
// for the main keys and one for the keypad. A keypad lookup tries its own table first and then
// falls back to the main one, so the keypad table holds only keys whose code differs there or that
// the main table lacks, besides Enter. The tables are built on first use and never change
// afterwards.
const QHash<int, uint16_t>& mainKeys()
{
    // Codes name positions, so both characters of a key share one: Key_1 and Key_Exclam give 18,
    // and Key_Backtab, Qt's key for Shift-Tab, gives 48 like Key_Tab. A new symbol needs the code
    // of the key that carries it on the ANSI layout. Key_Enter is 76 here too, so it is told from
    // Return (36) even without the keypad flag.
    static const QHash<int, uint16_t> table = {
        {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4},
        {Qt::Key_G, 5}, {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9},
        {Qt::Key_B, 11}, {Qt::Key_Q, 12}, {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15},
        {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_1, 18}, {Qt::Key_Exclam, 18},
        {Qt::Key_2, 19}, {Qt::Key_At, 19}, {Qt::Key_3, 20}, {Qt::Key_NumberSign, 20},
        {Qt::Key_4, 21}, {Qt::Key_Dollar, 21}, {Qt::Key_6, 22}, {Qt::Key_AsciiCircum, 22},
        {Qt::Key_5, 23}, {Qt::Key_Percent, 23}, {Qt::Key_Equal, 24}, {Qt::Key_Plus, 24},
        {Qt::Key_9, 25}, {Qt::Key_ParenLeft, 25}, {Qt::Key_7, 26}, {Qt::Key_Ampersand, 26},
        {Qt::Key_Minus, 27}, {Qt::Key_Underscore, 27}, {Qt::Key_8, 28}, {Qt::Key_Asterisk, 28},
        {Qt::Key_0, 29}, {Qt::Key_ParenRight, 29}, {Qt::Key_BracketRight, 30},
        {Qt::Key_BraceRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_BracketLeft, 33},
        {Qt::Key_BraceLeft, 33}, {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_Return, 36},
        {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39},
        {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41}, {Qt::Key_Colon, 41}, {Qt::Key_Backslash, 42},
        {Qt::Key_Bar, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Less, 43}, {Qt::Key_Slash, 44},
        {Qt::Key_Question, 44}, {Qt::Key_N, 45}, {Qt::Key_M, 46}, {Qt::Key_Period, 47},
        {Qt::Key_Greater, 47}, {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48}, {Qt::Key_Space, 49},
        {Qt::Key_QuoteLeft, 50}, {Qt::Key_AsciiTilde, 50}, {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, 53}, {Qt::Key_Enter, 76}, {Qt::Key_F5, 96}, {Qt::Key_F6, 97},
        {Qt::Key_F7, 98}, {Qt::Key_F3, 99}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101},
        {Qt::Key_F11, 103}, {Qt::Key_F13, 105}, {Qt::Key_F14, 107}, {Qt::Key_F10, 109},
        {Qt::Key_F12, 111}, {Qt::Key_F15, 113}, {Qt::Key_Help, 114}, {Qt::Key_Home, 115},
        {Qt::Key_PageUp, 116}, {Qt::Key_Delete, 117}, {Qt::Key_F4, 118}, {Qt::Key_End, 119},
        {Qt::Key_F2, 120}, {Qt::Key_PageDown, 121}, {Qt::Key_F1, 122}, {Qt::Key_Left, 123},
        {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126},
    };
    return table;
}

const QHash<int, uint16_t>& keypadKeys()
{
    // Key_Return is listed beside Key_Enter so that either one, flagged as keypad, becomes 76
    // instead of the main Return's 36.
    static const QHash<int, uint16_t> table = {
        {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Clear, 71},
        {Qt::Key_Slash, 75}, {Qt::Key_Enter, 76}, {Qt::Key_Return, 76}, {Qt::Key_Minus, 78},
        {Qt::Key_Equal, 81}, {Qt::Key_0, 82}, {Qt::Key_1, 83}, {Qt::Key_2, 84},
        {Qt::Key_3, 85}, {Qt::Key_4, 86}, {Qt::Key_5, 87}, {Qt::Key_6, 88}, {Qt::Key_7, 89},
        {Qt::Key_8, 91}, {Qt::Key_9, 92},
    };
    return table;
}

} // namespace

// Builds the flags bit by bit, as Qt's values differ from the Cocoa ones: Ctrl+Shift becomes
// CommandKeyMask | ShiftKeyMask, that is 1 << 20 | 1 << 17.
uint64_t KeyMap::modifierFlags(Qt::KeyboardModifiers modifiers)
{
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= ControlKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= OptionKeyMask;
    if (modifiers & Qt::ControlModifier)
        flags |= CommandKeyMask;
    if (modifiers & Qt::KeypadModifier)
        flags |= NumericPadKeyMask;
    return flags;
}

uint16_t KeyMap::keyCode(int qtKey, bool keypad)
{
    // Key_7 gives 89 with the keypad flag and 26 without it. Key_Left has no keypad entry, so with
    // the flag it still falls through to 123.
    if (keypad) {
        const auto it = keypadKeys().constFind(qtKey);
        if (it != keypadKeys().constEnd())
            return it.value();
    }
    // The default must be given: value() would otherwise return 0 for an unknown key, which is the
    // code of A.
    return mainKeys().value(qtKey, UnknownKeyCode);
}

} // namespace platform
