// Maps Qt keys and modifiers onto the Mac virtual key codes and Cocoa modifier bits that the
// toolkit and the stored preferences speak. Command is the Ctrl key; Control is the Meta key.
#pragma once

#include <Qt>

#include <cstdint>

namespace platform {

// Cocoa modifier bits of Event::modifierFlags().
enum ModifierFlag : uint64_t {
    ShiftKeyMask = 1ULL << 17,
    ControlKeyMask = 1ULL << 18,
    OptionKeyMask = 1ULL << 19,
    CommandKeyMask = 1ULL << 20,
    NumericPadKeyMask = 1ULL << 21,
};

// The Mac virtual key codes the toolkit names.
namespace KeyCode {
constexpr uint16_t Return = 36;
constexpr uint16_t Tab = 48;
constexpr uint16_t Space = 49;
constexpr uint16_t Delete = 51;
constexpr uint16_t Escape = 53;
constexpr uint16_t KeypadEnter = 76;
constexpr uint16_t Home = 115;
constexpr uint16_t PageUp = 116;
constexpr uint16_t ForwardDelete = 117;
constexpr uint16_t End = 119;
constexpr uint16_t PageDown = 121;
constexpr uint16_t LeftArrow = 123;
constexpr uint16_t RightArrow = 124;
constexpr uint16_t DownArrow = 125;
constexpr uint16_t UpArrow = 126;
} // namespace KeyCode

class KeyMap {
public:
    static constexpr uint16_t UnknownKeyCode = 0xFFFF;

    static uint64_t modifierFlags(Qt::KeyboardModifiers modifiers);
    // The key code of a Qt key (Qt::Key values; letters and digits by their unshifted key);
    // UnknownKeyCode for keys a Mac keyboard does not have. keypad tells the keypad's Enter and
    // digits from the main ones.
    static uint16_t keyCode(int qtKey, bool keypad = false);
};

} // namespace platform
