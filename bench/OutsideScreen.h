// A program's screen as a person meets it, seen from outside: input sent through the X server's
// XTest extension (as a keyboard and mouse would) and the moments the screen changes, from the
// Damage extension on the root window (every drawing on the screen, whichever window). An action
// is settled once the screen stopped changing and the program stopped working; its time is that
// of the last change, not of the quiet that shows it was the last.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>
#include <vector>

class OutsideScreen {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to `display` (":N"); isOpen() is false when it or its extensions are missing.
    explicit OutsideScreen(const QString& display)
    {
        connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* damage
            = xcb_get_extension_data(connection_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test
            = xcb_get_extension_data(connection_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present)
            return;
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        // One event per drawing: each carries its moment.
        xcb_damage_create(connection_, xcb_generate_id(connection_), root_,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        readKeyboardMap();
        open_ = roundTrip();
    }
    ~OutsideScreen() { xcb_disconnect(connection_); }
    OutsideScreen(const OutsideScreen&) = delete;
    OutsideScreen& operator=(const OutsideScreen&) = delete;

    bool isOpen() const { return open_; }

    // Input. Each is sent and known to have reached the server when it returns; the answer is
    // the moment just before it was sent.
    Clock::time_point moveTo(int x, int y)
    {
        return send(XCB_MOTION_NOTIFY, 0, x, y);
    }
    Clock::time_point click(int button = 1)
    {
        const Clock::time_point sent = send(XCB_BUTTON_PRESS, uint8_t(button));
        send(XCB_BUTTON_RELEASE, uint8_t(button));
        return sent;
    }
    Clock::time_point press(int button = 1) { return send(XCB_BUTTON_PRESS, uint8_t(button)); }
    Clock::time_point release(int button = 1)
    {
        return send(XCB_BUTTON_RELEASE, uint8_t(button));
    }
    // A key by its X key symbol (0x74 't', 0xff08 BackSpace, 0xff56 Next...); the sent moment,
    // or a default time point when no key of the keyboard gives the symbol.
    Clock::time_point key(uint32_t keysym)
    {
        const auto code = keycodes_.find(keysym);
        if (code == keycodes_.end())
            return {};
        const Clock::time_point sent = send(XCB_KEY_PRESS, code->second);
        send(XCB_KEY_RELEASE, code->second);
        return sent;
    }

    // Waits until the screen settled after `since`: some drawing came after it, then none for
    // `quietMs` while the process `pid` used at most a tenth of that in CPU time (all threads).
    // Answers the milliseconds from `since` to the last drawing, -1 when nothing was drawn or
    // it did not settle within `timeoutMs`.
    double settle(Clock::time_point since, qint64 pid, int quietMs = 50, int timeoutMs = 10000)
    {
        const auto quiet = std::chrono::milliseconds(quietMs);
        const auto deadline = since + std::chrono::milliseconds(timeoutMs);
        // The process's CPU time, sampled every few milliseconds over the quiet window.
        std::deque<std::pair<Clock::time_point, double>> cpu;
        Clock::time_point last {};
        const double cpuAtStart = processCpuMs(pid);
        double cpuAtLast = cpuAtStart;
        while (Clock::now() < deadline) {
            waitForEvents(5);
            bool drawn = false;
            for (const Clock::time_point at : takeDamage())
                if (at >= since) {
                    last = at;
                    drawn = true;
                }
            const Clock::time_point now = Clock::now();
            cpu.emplace_back(now, processCpuMs(pid));
            if (drawn)
                cpuAtLast = cpu.back().second;
            lastCpuMs_ = cpuAtLast - cpuAtStart;
            while (cpu.size() > 1 && now - cpu[1].first >= quiet)
                cpu.pop_front();
            const bool calm = now - cpu.front().first >= quiet
                && cpu.back().second - cpu.front().second <= quietMs / 10.0;
            if (last != Clock::time_point {} && now - last >= quiet && calm)
                return std::chrono::duration<double, std::milli>(last - since).count();
        }
        if (trace_)
            std::fprintf(stderr, "unsettled: drawn %d, cpu %.1f ms in the last window\n",
                         last != Clock::time_point {},
                         cpu.empty() ? 0.0 : cpu.back().second - cpu.front().second);
        return -1;
    }
    // The CPU time the process used from the start of the last settle() to its last drawing
    // (sampled every few milliseconds): steadier than the wall time on a busy machine.
    double lastCpuMs() const { return lastCpuMs_; }
    // Forgets the drawing so far (before an action whose time starts now).
    void drain()
    {
        waitForEvents(0);
        takeDamage();
    }

    // Writes the screen as it is now to a binary PPM file; false when it could not be read.
    bool savePicture(const QString& path)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
            nullptr);
        if (!image)
            return false;
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        const int length = xcb_get_image_data_length(image);
        const uint8_t* pixels = xcb_get_image_data(image);
        bool saved = false;
        // 32 bits a pixel, blue first (the depth-24 visual of Xvfb).
        if (length >= width * height * 4) {
            QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
            out.reserve(out.size() + width * height * 3);
            for (int i = 0; i < width * height; ++i) {
                out.append(char(pixels[i * 4 + 2]));
                out.append(char(pixels[i * 4 + 1]));
                out.append(char(pixels[i * 4]));
            }
            QFile file(path);
            saved = file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
        }
        std::free(image);
        return saved;
    }

    // The CPU time of all the threads of `pid`, in milliseconds (the scheduler's count).
    static double processCpuMs(qint64 pid)
    {
        double total = 0;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(tasks + QLatin1Char('/') + thread + QStringLiteral("/schedstat"));
            if (file.open(QIODevice::ReadOnly))
                total += file.readAll().split(' ').value(0).toDouble() / 1e6;
        }
        return total;
    }

private:
    Clock::time_point send(uint8_t type, uint8_t detail, int x = 0, int y = 0)
    {
        const Clock::time_point sent = Clock::now();
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, int16_t(x),
                            int16_t(y), 0);
        roundTrip();
        return sent;
    }
    bool roundTrip()
    {
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                            &error));
        const bool fine = !error;
        std::free(error);
        return fine;
    }
    void waitForEvents(int timeoutMs)
    {
        pollfd descriptor {xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, timeoutMs);
        // Events read during a round trip wait in the queue; poll_for_event reads the socket.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == damageEvent_) {
                damage_.push_back(Clock::now());
                if (trace_) {
                    const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                    std::fprintf(stderr, "damage %d,%d %dx%d\n", notify->area.x, notify->area.y,
                                 notify->area.width, notify->area.height);
                }
            }
            std::free(event);
        }
    }
    std::vector<Clock::time_point> takeDamage() { return std::exchange(damage_, {}); }

    void readKeyboardMap()
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map)
            return;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; i < count; ++i) {
            // The unshifted symbol of each key; the first key that gives it wins.
            const xcb_keysym_t symbol = symbols[i * map->keysyms_per_keycode];
            if (symbol != 0)
                keycodes_.emplace(symbol, uint8_t(setup->min_keycode + i));
        }
        std::free(map);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    bool open_ = false;
    double lastCpuMs_ = 0;
    std::map<uint32_t, uint8_t> keycodes_;
    std::vector<Clock::time_point> damage_;
    // BRIVANTA_OUTSIDE_TRACE=1 prints each drawing's rectangle on standard error.
    const bool trace_ = !qEnvironmentVariableIsEmpty("BRIVANTA_OUTSIDE_TRACE");
};
