// BVProgress: what a progress controller may ask of its progress view (the sheet with an icon,
// message, description, progress bar and Cancel button).
#pragma once

#include "values/BVImage.h"

#include <QString>

#include <memory>

class BVOverviewController;

class BVProgress {
public:
    virtual ~BVProgress() = default;

    virtual void close() = 0;
    virtual bool isShowing() const = 0;
    // The controller of the overview the sheet shows on; null when none.
    virtual BVOverviewController* overviewController() const = 0;
    virtual void setActivityAnimationImages(const BVImageMap& images) = 0;
    virtual void setCancelButtonEnabled(bool enabled) = 0;
    virtual void setDescription(const QString& description) = 0;
    virtual void setIcon(const std::shared_ptr<BVImage>& icon) = 0;
    virtual void setIndeterminate(bool indeterminate) = 0;
    virtual void setMessage(const QString& message) = 0;
    // A fraction from 0 to 1.
    virtual void setValue(double value) = 0;
    virtual void startActivityAnimation() = 0;
    virtual void stopActivityAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
};
