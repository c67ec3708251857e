// BVOverviewNavigationCell: a row of a tool's navigation pane (a project or category) as the
// controller configures it.
#pragma once

#include "overview/BVOverviewCell.h"

#include <QString>

#include <memory>

class BVImage;

class BVOverviewNavigationCell : public BVOverviewCell {
public:
    virtual void setTitle(const QString& title) = 0;
    virtual void setDescription(const QString& description) = 0;
    // An empty text shows no badge.
    virtual void setBadgeText(const QString& text) = 0;
    // Null shows no indicator.
    virtual void setIndicatorImage(const std::shared_ptr<BVImage>& image) = 0;
};
