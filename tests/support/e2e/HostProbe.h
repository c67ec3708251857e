// The probe of a host program of the end-to-end tests: prints to standard output, one flushed
// line each, what the test needs to drive and check it: "at NAME X Y" for the screen point of a
// part of the window, "at menu TITLE X Y" for each item of a menu when it opens, followed by
// "menu shown", "focus NAME" when a named widget takes the keyboard, and "heard CALL" for what
// the host's delegates are told.
#pragma once

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMenu>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <QHash>

#include <cstdio>
#include <functional>

class HostProbe : public QObject {
public:
    // Watches every widget of the application for opening menus and focus changes.
    HostProbe()
    {
        qApp->installEventFilter(this);
        QObject::connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            if (now && !now->objectName().isEmpty())
                report(QStringLiteral("focus ") + now->objectName());
        });
    }

    // The font of the tests (DejaVu Sans, 13 pixels) for the whole application, so that what
    // the host shows measures the same everywhere. Call after making the application.
    static void pinFont()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        QApplication::setFont(font);
    }
    // "heard CALL": what the host's delegates were told.
    static void heard(const QString& call) { report(QStringLiteral("heard ") + call); }

    // One line on standard output, flushed at once so the test sees it.
    static void report(const QString& line)
    {
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // "at NAME X Y": the screen point of `local` in `widget`.
    static void reportPoint(const QString& name, const QWidget* widget, const QPointF& local)
    {
        const QPoint global = widget->mapToGlobal(local.toPoint());
        report(QStringLiteral("at %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
    }
    // "at NAME X Y" for the centre of the widget.
    static void reportCentre(const QString& name, const QWidget* widget)
    {
        reportPoint(name, widget, QPointF(widget->width() / 2.0, widget->height() / 2.0));
    }

    // Runs `then` once the widget, or a widget inside it, was first painted after now, that is
    // when the X server shows it and clicks reach it. (A widget whose children cover it with
    // opaque paint gets no paint of its own.)
    void afterNextPaint(QWidget* widget, std::function<void()> then)
    {
        pending_.insert(widget, std::move(then));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (event->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(widget))
                afterNextPaint(menu, [menu] { reportMenu(menu); });
        } else if (event->type() == QEvent::Paint && !pending_.isEmpty()
                   && isOnScreen(widget)) {
            for (QWidget* w = widget; w; w = w->parentWidget()) {
                if (!pending_.contains(w))
                    continue;
                // After this paint has been drawn: the next turn of the event loop.
                std::function<void()> then = pending_.take(w);
                QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
                break;
            }
        }
        return false;
    }

private:
    // A paint for the screen, not one of an image (grab, render) while the window is not shown.
    static bool isOnScreen(const QWidget* widget)
    {
        const QWindow* handle = widget->window()->windowHandle();
        return widget->isVisible() && handle && handle->isExposed();
    }
    static void reportMenu(QMenu* menu)
    {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                reportPoint(QStringLiteral("menu ") + action->text(), menu,
                            menu->actionGeometry(action).center());
        report(QStringLiteral("menu shown"));
    }

    QHash<QWidget*, std::function<void()>> pending_;
};
