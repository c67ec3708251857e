// BVTool: one sidebar tool: its identifier and label, icons, visibility, the overview controller
// behind its screen and the view made for it on the first switch.
#pragma once

#include "values/BVImage.h"

#include <QString>

#include <memory>

class BVOverview;
class BVOverviewController;

class BVTool {
public:
    // Visible, with no icons, controller, view or preferences key.
    BVTool(const QString& identifier, const QString& label);
    ~BVTool();
    BVTool(const BVTool&) = delete;
    BVTool& operator=(const BVTool&) = delete;

    const QString& identifier() const { return identifier_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }
    const std::shared_ptr<BVImage>& icon() const { return icon_; }
    void setIcon(std::shared_ptr<BVImage> icon) { icon_ = std::move(icon); }
    const std::shared_ptr<BVImage>& alternateIcon() const { return alternateIcon_; }
    void setAlternateIcon(std::shared_ptr<BVImage> icon) { alternateIcon_ = std::move(icon); }
    const std::shared_ptr<BVOverviewController>& overviewController() const
    {
        return overviewController_;
    }
    void setOverviewController(std::shared_ptr<BVOverviewController> controller);
    // The tool's view, owned by the tool and kept across switches; null until the first switch.
    // Whoever shows it in a window takes it out again before the window goes.
    BVOverview* overview() const { return overview_.get(); }
    void setOverview(std::unique_ptr<BVOverview> overview);
    // The tool's row object in the source list, owned; null when it has none.
    const std::shared_ptr<void>& navigationItem() const { return navigationItem_; }
    void setNavigationItem(std::shared_ptr<void> item) { navigationItem_ = std::move(item); }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    // The preferences key of the tool's visibility; null for a tool that has none.
    const QString& userDefaultsKey() const { return userDefaultsKey_; }
    void setUserDefaultsKey(const QString& key) { userDefaultsKey_ = key; }

private:
    const QString identifier_;
    QString label_;
    std::shared_ptr<BVImage> icon_;
    std::shared_ptr<BVImage> alternateIcon_;
    std::shared_ptr<BVOverviewController> overviewController_;
    std::unique_ptr<BVOverview> overview_;
    std::shared_ptr<void> navigationItem_;
    bool visible_ = true;
    QString userDefaultsKey_;
};
