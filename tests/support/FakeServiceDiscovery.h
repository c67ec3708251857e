// A service discovery that answers from an in-process table of services, each with a chosen delay
// and outcome, and whose browsers hear the services the test announces and withdraws. Everything
// runs on the test's thread, through its event loop like the real one.
#pragma once

#include "core/ServiceDiscovery.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

class FakeServiceDiscovery : public platform::ServiceDiscovery {
public:
    struct Answer {
        int delayMs = 0;
        bool fails = false;
        Resolved resolved;
    };
    // The local network as the fakes see it. A name without an answer fails at once.
    struct Network {
        QHash<QString, Answer> answers;
        bool browsingFails = false;
        QStringList resolutions; // names whose resolution started, in order
        QSet<FakeServiceDiscovery*> browsers;
        int stoppedResolutions = 0;

        void announce(const QString& name)
        {
            for (FakeServiceDiscovery* browser : std::as_const(browsers))
                browser->tell(true, name);
        }
        void withdraw(const QString& name)
        {
            for (FakeServiceDiscovery* browser : std::as_const(browsers))
                browser->tell(false, name);
        }
    };

    // Installs the fake for every discovery created from now on until the returned network is
    // reset and setFactory(nullptr) called (done by Installed's end).
    struct Installed {
        Installed() : network(std::make_shared<Network>())
        {
            std::weak_ptr<Network> weak = network;
            platform::ServiceDiscovery::setFactory(
                [weak] { return std::make_unique<FakeServiceDiscovery>(weak.lock()); });
        }
        ~Installed() { platform::ServiceDiscovery::setFactory(nullptr); }
        std::shared_ptr<Network> network;
    };

    explicit FakeServiceDiscovery(std::shared_ptr<Network> network) : network_(std::move(network))
    {
    }
    ~FakeServiceDiscovery() override
    {
        if (network_)
            network_->browsers.remove(this);
    }

    void resolve(const QString& name, const QString&, const QString&, double timeout,
                 ResolveCallbacks callbacks) override
    {
        stop();
        beginOperation();
        resolving_ = true;
        network_->resolutions.append(name);
        const Answer answer = network_->answers.value(name, Answer {0, true, {}});
        const int timeoutMs = timeout > 0 ? int(timeout * 1000) : -1;
        if (timeoutMs >= 0 && timeoutMs < answer.delayMs) {
            deliver(
                [this, callbacks] {
                    finish();
                    callbacks.failed(QStringLiteral("Timed out"));
                },
                timeoutMs);
            return;
        }
        deliver(
            [this, answer, callbacks] {
                finish();
                if (answer.fails)
                    callbacks.failed(QStringLiteral("No such service"));
                else
                    callbacks.resolved(answer.resolved);
            },
            answer.delayMs);
    }

    void browse(const QString&, const QString&, BrowseCallbacks callbacks) override
    {
        stop();
        beginOperation();
        browseCallbacks_ = std::move(callbacks);
        if (network_->browsingFails) {
            deliver([this] { browseCallbacks_.failed(QStringLiteral("Daemon not running")); });
            return;
        }
        network_->browsers.insert(this);
    }

    void stop() override
    {
        beginOperation();
        if (resolving_)
            ++network_->stoppedResolutions;
        resolving_ = false;
        if (network_->browsers.remove(this) && browseCallbacks_.stopped)
            deliver(browseCallbacks_.stopped);
    }

private:
    void finish() { resolving_ = false; }
    void tell(bool found, const QString& name)
    {
        deliver([this, found, name] {
            if (found && browseCallbacks_.found)
                browseCallbacks_.found(name);
            else if (!found && browseCallbacks_.removed)
                browseCallbacks_.removed(name);
        });
    }

    std::shared_ptr<Network> network_;
    BrowseCallbacks browseCallbacks_;
    bool resolving_ = false;
};
