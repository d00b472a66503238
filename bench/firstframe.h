#pragma once

// Ends a start-up probe once its window has shown its first frame: at the first expose of the
// window, once Qt has painted and flushed it, prints the nanoseconds since QUINDREL_BENCH_T0 (the
// CLOCK_MONOTONIC time at which the benchmark started the process) and exits at once.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

class FirstFrame final : public QObject
{
public:
    explicit FirstFrame(QWidget *window)
        : QObject(window)
    {
        window->winId(); // creates the QWindow to watch
        window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // Runs after this expose has been handled, that is painted and flushed.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long long t0 = std::atoll(qgetenv("QUINDREL_BENCH_T0").constData());
                std::printf("%lld\n", now.tv_sec * 1000000000LL + now.tv_nsec - t0);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }
};
