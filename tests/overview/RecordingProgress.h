// A BVProgress that records every call as one line and answers whether it shows.
#pragma once

#include "overview/BVProgress.h"

#include <QStringList>

// Lets a test play the progress panel: the setters, the animation calls and close append lines to
// `calls` in call order. The panel counts as showing from construction until close, and only a
// test that sets `showing` itself can bring it back.
class RecordingProgress : public BVProgress {
public:
    void close() override
    {
        calls.append(QStringLiteral("close"));
        // Closing twice records two lines, since the state is not checked first.
        showing = false;
    }
    bool isShowing() const override { return showing; }
    BVOverviewController* overviewController() const override { return nullptr; }
    void setActivityAnimationImages(const BVImageMap& images) override
    {
        calls.append(QStringLiteral("setActivityAnimationImages %1").arg(images.size()));
    }
    void setCancelButtonEnabled(bool enabled) override
    {
        calls.append(QStringLiteral("setCancelButtonEnabled %1").arg(enabled));
    }
    void setDescription(const QString& text) override
    {
        // The quotes make an empty text visible, as in: setDescription "".
        calls.append(QStringLiteral("setDescription \"%1\"").arg(text));
    }
    void setIcon(const std::shared_ptr<BVImage>& icon) override
    {
        calls.append(QStringLiteral("setIcon %1").arg(icon ? icon->identifier() : "null"));
    }
    void setIndeterminate(bool flag) override
    {
        calls.append(QStringLiteral("setIndeterminate %1").arg(flag));
    }
    void setMessage(const QString& text) override
    {
        calls.append(QStringLiteral("setMessage \"%1\"").arg(text));
    }
    // The number is written in its short form: 0.5 gives "setValue 0.5" and 1.0 gives "setValue
    // 1".
    void setValue(double value) override { calls.append(QStringLiteral("setValue %1").arg(value)); }
    void startActivityAnimation() override { calls.append("startActivityAnimation"); }
    void stopActivityAnimation() override { calls.append("stopActivityAnimation"); }
    void startAnimation() override { calls.append("startAnimation"); }
    void stopAnimation() override { calls.append("stopAnimation"); }

    QStringList calls;
    bool showing = true;
};
