// BVMacRepeatingTasksManager: while Brivanta runs, completed repeating tasks roll over to their
// next occurrence once an interval (an hour unless set otherwise), and the screen follows.
#pragma once

// Class-level state only; main thread. The timer fires on the main event loop.
class BVMacRepeatingTasksManager {
public:
    BVMacRepeatingTasksManager() = delete;

    // Seconds between roll-overs, used by the next start(); 3600 at first.
    static void setTimeInterval(double seconds);
    static double timeInterval();
    // (Re)starts the timer; the first roll-over comes one interval later, not at once.
    static void start();
    static void stop();
    static bool isRunning();
    // One roll-over: the object manager rolls every due repeating task over, then the active
    // overview reloads and the badges are counted again. The timer's action.
    static void updateRepeatingTasks();
};
