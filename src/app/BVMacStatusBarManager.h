// BVMacStatusBarManager: the hook run after every tool switch and badge update for the main
// window's status bar. Nothing sets the bar's message or icon yet, so it leaves the bar as it is.
#pragma once

class BVMacStatusBarManager {
public:
    BVMacStatusBarManager() = delete;

    static void updateStatusBar();
};
