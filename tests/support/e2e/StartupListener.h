// Listens on an X display for launch feedback messages (freedesktop Startup Notification) as a
// launcher or window manager does: the pieces of _NET_STARTUP_INFO_BEGIN and _NET_STARTUP_INFO
// client messages sent to the root window, joined into whole messages such as "remove: ID=...".
#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

class StartupListener {
public:
    // Starts listening on `display` (":N") at once; messages sent before are not seen.
    explicit StartupListener(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        begin_ = atom("_NET_STARTUP_INFO_BEGIN");
        more_ = atom("_NET_STARTUP_INFO");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_void_cookie_t cookie
            = xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        valid_ = error == nullptr;
        std::free(error);
    }
    ~StartupListener() { xcb_disconnect(connection_); }
    StartupListener(const StartupListener&) = delete;
    StartupListener& operator=(const StartupListener&) = delete;

    bool isValid() const { return valid_; }

    // Every whole message received so far, in order.
    const QStringList& messages() const { return messages_; }

    // Reads messages until one equals `message` or `timeoutMs` pass.
    bool waitFor(const QString& message, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!messages_.contains(message)) {
            if (!valid_ || deadline.hasExpired())
                return false;
            pollfd readable {xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&readable, 1, int(std::max<qint64>(1, deadline.remainingTime())));
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                read(event);
                std::free(event);
            }
            if (xcb_connection_has_error(connection_))
                valid_ = false;
        }
        return true;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    void read(const xcb_generic_event_t* event)
    {
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->format != 8 || (message->type != begin_ && message->type != more_))
            return;
        // Pieces are joined per sending window; a BEGIN piece starts a new message.
        QByteArray& text = pending_[message->window];
        if (message->type == begin_)
            text.clear();
        const char* bytes = reinterpret_cast<const char*>(message->data.data8);
        const size_t length = strnlen(bytes, 20);
        text.append(bytes, qsizetype(length));
        if (length < 20) {
            messages_ << QString::fromUtf8(text);
            pending_.remove(message->window);
        }
    }

    xcb_connection_t* connection_;
    bool valid_ = false;
    xcb_atom_t begin_ = XCB_ATOM_NONE;
    xcb_atom_t more_ = XCB_ATOM_NONE;
    QHash<xcb_window_t, QByteArray> pending_;
    QStringList messages_;
};
