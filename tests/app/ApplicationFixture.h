// The application as it starts, in the test's own home: the delegate after its first start-up
// stage (database opened, tools registered, sidebar built), and small doubles that record what a
// tool's controller is told and count the screens made.
#pragma once

#include "RecordingOverview.h"
#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMacToolOverviewDelegateFactory.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVOverviewController.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "screens/BVMacOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class RecordingController : public BVOverviewController {
public:
    void overviewDidLoad() override { calls << QStringLiteral("load"); }
    void overviewWillAppear() override { calls << QStringLiteral("willAppear"); }
    void overviewDidAppear() override { calls << QStringLiteral("didAppear"); }
    void overviewWillDisappear() override { calls << QStringLiteral("willDisappear"); }
    void overviewDidDisappear() override { calls << QStringLiteral("didDisappear"); }

    QStringList calls;
};

// Makes a tabular screen for any tool and counts them.
class CountingScreens : public BVMacOverviewDelegate {
public:
    BVMacOverview* createOverviewForToolWithIdentifier(const QString&, const QRectF& frame) override
    {
        ++made;
        return BVMacOverview::create<BVMacTabularOverview>(frame);
    }
    int made = 0;
};

class ApplicationFixture : public ::testing::Test {
protected:
    void SetUp() override { delegate = std::make_unique<BVBrivantaApplicationDelegate>(); }
    void TearDown() override
    {
        if (started)
            delegate->applicationWillTerminate();
        delegate.reset();
    }

    // The first stage; false (with the reason in `error`) when the database could not be used.
    bool awake()
    {
        started = delegate->awakeFromNib(&error);
        return started;
    }
    // Gives every tool a tabular screen made by `screens`.
    void giveEveryToolAScreen()
    {
        for (const QString& id : toolIdentifiers())
            BVMacToolOverviewDelegateFactory::registerMacOverviewDelegate(screens, id);
    }
    static QStringList toolIdentifiers()
    {
        using T = BVBrivantaTools;
        return {T::inboxIdentifier(),      T::todayIdentifier(),      T::scratchIdentifier(),
                T::projectsIdentifier(),   T::categoriesIdentifier(), T::organizeIdentifier(),
                T::calendarIdentifier(),   T::prioritiesIdentifier(), T::assignedIdentifier(),
                T::flaggedIdentifier(),    T::somedayIdentifier(),    T::archiveIdentifier(),
                T::searchTasksIdentifier()};
    }
    // Gives the tool a recording screen over its own controller and makes it the active tool.
    RecordingOverview& showRecording(const QString& identifier)
    {
        const auto tool = BVToolManager::toolWithIdentifier(identifier);
        auto* view = new RecordingOverview;
        tool->setOverview(std::unique_ptr<BVOverview>(view));
        view->setController(tool->overviewController());
        tool->overviewController()->overviewDidLoad();
        tool->overviewController()->overviewWillAppear();
        tool->overviewController()->overviewDidAppear();
        BVToolManager::setActiveToolIdentifier(identifier);
        return *view;
    }
    // The view the tool area shows; null when it is empty.
    platform::View* shownView() const
    {
        const auto& views = delegate->toolHolder()->subviews();
        return views.isEmpty() ? nullptr : views.first();
    }

    std::unique_ptr<BVBrivantaApplicationDelegate> delegate;
    std::shared_ptr<CountingScreens> screens = std::make_shared<CountingScreens>();
    QString error;
    bool started = false;
};
