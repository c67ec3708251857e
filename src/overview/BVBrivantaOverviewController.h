// BVBrivantaOverviewController: the base of every tool controller. It owns the navigation and
// overview models, is their delegate, and turns each row event into one view call with its
// row-animation code.
#pragma once

#include "overview/BVOverviewController.h"
#include "overview/BVOverviewModelDelegate.h"

#include <memory>

class BVOverviewModel;

class BVBrivantaOverviewController : public BVOverviewController,
                                     public BVOverviewModelDelegate {
public:
    BVBrivantaOverviewController() = default;
    ~BVBrivantaOverviewController() override;

    // The tool's models; null here. Called once when the view loads.
    virtual std::shared_ptr<BVOverviewModel> createNavigationModel() { return nullptr; }
    virtual std::shared_ptr<BVOverviewModel> createOverviewModel() { return nullptr; }

    // Creates both models and becomes their delegate.
    void overviewDidLoad() override;
    // Refills the navigation model, then the overview model.
    void overviewWillAppear() override;

    QString navigationTitle() override;
    QString overviewTitle() override;
    int64_t numberOfSectionsInNavigation() override;
    int64_t numberOfRowsInNavigationSection(int64_t section) override;
    int64_t numberOfSectionsInOverview() override;
    int64_t numberOfRowsInOverviewSection(int64_t section) override;

    // Null until the view loads.
    const std::shared_ptr<BVOverviewModel>& navigationModel() const { return navigationModel_; }
    const std::shared_ptr<BVOverviewModel>& overviewModel() const { return overviewModel_; }
    bool autoReloadNavigationWhenDataReloaded() const { return autoReloadNavigation_; }
    void setAutoReloadNavigationWhenDataReloaded(bool flag) { autoReloadNavigation_ = flag; }

    // BVOverviewModelDelegate. Any model other than the navigation model counts as the overview
    // model. Without a view nothing is called.
    void willReloadDataForModel(BVOverviewModel& model) override;
    void didReloadDataForModel(BVOverviewModel& model) override;
    bool isEmptyViewIndicatorVisibleForModel(BVOverviewModel&) override { return false; }
    void didToggleEmptyViewIndicatorForModel(BVOverviewModel&) override {}
    void didInsertRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;
    void didDeleteRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;
    void didReloadRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;
    void didMoveRowAtIndexPath(BVOverviewModel& model, const BVIndexPath& from,
                               const BVIndexPath& to, bool animated) override;

private:
    using RowCall = void (BVOverview::*)(const QList<BVIndexPath>&, int32_t);
    // Hands the paths to the navigation or the overview form of a row call.
    void forwardRows(BVOverviewModel& model, RowCall navigationCall, RowCall overviewCall,
                     const QList<BVIndexPath>& paths, int32_t animation);
    bool isNavigation(const BVOverviewModel& model) const
    {
        return &model == navigationModel_.get();
    }

    std::shared_ptr<BVOverviewModel> navigationModel_;
    std::shared_ptr<BVOverviewModel> overviewModel_;
    bool autoReloadNavigation_ = true;
};
