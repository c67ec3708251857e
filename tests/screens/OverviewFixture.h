// A tool's screen over recording fakes: a tabular overview 800 x 600 with its delegate and
// controller set, the calls the setup made forgotten, and a table that belongs to nobody.
#pragma once

#include "RecordingOverviewController.h"

#include "platform/Window.h"

#include <memory>

struct OverviewScreen {
    explicit OverviewScreen(bool navigation = true,
                            const QStringList& navigationActions = QStringList())
        : controller(std::make_shared<RecordingOverviewController>(calls, navigation))
        , delegate(calls)
    {
        controller->navigationActions = navigationActions;
        view.reset(static_cast<BVMacTabularOverview*>(
            delegate.createOverviewForToolWithIdentifier(QStringLiteral("Tasks"),
                                                         QRectF(0, 0, 800, 600))));
        view->setDelegate(&delegate);
        view->setController(controller);
        calls.clear();
    }

    // Moves the view into the window, which owns it from then on.
    BVMacTabularOverview* showIn(platform::Window& window)
    {
        shownView = view.release();
        window.contentView()->addSubview(shownView);
        return shownView;
    }
    BVMacTableView* navigationTable() const { return shown()->navigationTableView(); }
    BVMacTableView* overviewTable() const { return shown()->overviewTableView(); }

    BVMacTabularOverview* shown() const { return view ? view.get() : shownView; }

    // Declared first: the fakes outlive the view.
    QStringList calls;
    std::shared_ptr<RecordingOverviewController> controller;
    RecordingOverviewDelegate delegate;
    BVMacTableView foreignTable;
    std::unique_ptr<BVMacTabularOverview> view;
    // The view once a window owns it.
    BVMacTabularOverview* shownView = nullptr;
};
