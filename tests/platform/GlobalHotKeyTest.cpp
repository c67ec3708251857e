// The global hot key's conversions: the stored combination (Mac key code, Cocoa modifier bits)
// into what the X server grabs, and the name a warning shows; no display, no key.
#include "platform/GlobalHotKey.h"

#include "platform/KeyMap.h"

#include <gtest/gtest.h>

using platform::GlobalHotKey;

TEST(GlobalHotKey, ModifierBitsBecomeXModifiers)
{
    struct Case {
        uint64_t cocoa;
        uint16_t x;
    };
    const Case cases[] = {
        {0, 0},
        {platform::CommandKeyMask, GlobalHotKey::XControl},
        {platform::ControlKeyMask, GlobalHotKey::XMod4},
        {platform::OptionKeyMask, GlobalHotKey::XMod1},
        {platform::ShiftKeyMask, GlobalHotKey::XShift},
        // The stored default: Command and Control.
        {0x140000, GlobalHotKey::XControl | GlobalHotKey::XMod4},
        {platform::CommandKeyMask | platform::OptionKeyMask | platform::ShiftKeyMask,
         GlobalHotKey::XControl | GlobalHotKey::XMod1 | GlobalHotKey::XShift},
        // Bits of no modifier key (the keypad, caps lock's 1 << 16) grab nothing more.
        {platform::NumericPadKeyMask | (1 << 16), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalHotKey::xModifiers(c.cocoa), c.x) << std::hex << c.cocoa;
}

TEST(GlobalHotKey, KeyCodesBecomeKeysymsAndNames)
{
    struct Case {
        uint16_t keyCode;
        uint64_t modifiers;
        uint32_t keysym;
        const char* name;
    };
    const Case cases[] = {
        // The stored default.
        {47, 0x140000, '.', "Ctrl+Super+."},
        {49, platform::CommandKeyMask | platform::OptionKeyMask, ' ', "Ctrl+Alt+Space"},
        {0, platform::CommandKeyMask | platform::ShiftKeyMask, 'a', "Ctrl+Shift+A"},
        {29, platform::OptionKeyMask, '0', "Alt+0"},
        {36, 0, 0xff0d, "Return"},
        {122, platform::ControlKeyMask, 0xffbe, "Super+F1"},
        {111, 0, 0xffc9, "F12"},
        {123, 0, 0xff51, "Left"},
        {82, 0, 0xffb0, "key 82"},
        // Codes of no key.
        {10, 0, 0, "key 10"},
        {200, 0, 0, "key 200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalHotKey::keysym(c.keyCode), c.keysym) << c.keyCode;
        EXPECT_EQ(GlobalHotKey::describe(c.keyCode, c.modifiers), QString::fromLatin1(c.name))
            << c.keyCode;
    }
}

TEST(GlobalHotKey, WithoutAnX11DisplayNothingIsGrabbedAndAChangeKeepsItOff)
{
    GlobalHotKey key(QStringLiteral("BrivantaQuickEntryHotkey"), 47, 0x140000);
    EXPECT_FALSE(key.registerHotKey());
    EXPECT_FALSE(key.isRegistered());
    key.setKeyCombo(49, platform::CommandKeyMask);
    EXPECT_FALSE(key.isRegistered());
    EXPECT_EQ(key.keyCode(), 49);
    key.unregisterHotKey();
}
