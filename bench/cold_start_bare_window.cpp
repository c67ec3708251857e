// The baseline of bench_cold_start: a bare Qt window program, started the same way as Brivanta,
// that prints "probe first-paint MS" on standard error once its window was first painted, and the
// "main" and "application" stages Brivanta's probe prints, so the two starts compare stage by stage.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double millisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6
        - fields.value(19).toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void mark(const char* stage)
{
    std::fprintf(stderr, "probe stage %s %.1f\n", stage, millisecondsSinceProcessStart());
    std::fflush(stderr);
}

class Window : public QWidget {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "probe first-paint %.1f\n", millisecondsSinceProcessStart());
                std::fflush(stderr);
            });
        }
        return QWidget::event(event);
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    mark("main");
    QApplication application(argc, argv);
    mark("application");
    Window window;
    window.resize(960, 600);
    window.show();
    return application.exec();
}
