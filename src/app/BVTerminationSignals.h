// BVTerminationSignals: turns SIGTERM and SIGINT into a Qt signal on the thread that made the
// object, so a kill or Ctrl+C quits through the same stages as the Quit command.
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

class BVTerminationSignals : public QObject {
    Q_OBJECT

public:
    // At most one at a time: it takes over the two signals until it is destroyed, when the
    // earlier handlers come back.
    explicit BVTerminationSignals(QObject* parent = nullptr);
    ~BVTerminationSignals() override;

signals:
    // Once per signal delivered; `signalNumber` is SIGTERM or SIGINT.
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previousTerm_ = {};
    struct sigaction previousInt_ = {};
};
