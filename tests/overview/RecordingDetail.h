// Fakes of the form side: a recording form view, custom-repeat popover, application delegate
// and badge manager. Each records its calls as lines.
#pragma once

#include "overview/BVApplicationDelegate.h"
#include "overview/BVCustomRepeatPopover.h"
#include "overview/BVDetail.h"
#include "overview/BVDetailController.h"

#include "model/BVBadgeManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"

#include <QStringList>

// Lets a test run code against the form, the repeat editor, the application delegate and the badge
// manager, then read back what was asked of them. The form and the delegate append lines to
// `calls` in call order, while the popover keeps the arguments of its latest showing and the badge
// manager keeps a count. Popovers and the badge manager are put in place by a static install, the
// delegate by its own constructor, and the form is constructed with its owner.
class RecordingDetail : public BVDetail {
public:
    explicit RecordingDetail(BVOverviewController* owner = nullptr) : owner(owner) {}

    void close() override { calls.append("close"); }
    BVOverviewController* overviewController() const override { return owner; }
    void reloadData() override { calls.append("reloadData"); }
    void reloadDataForField(int64_t field, int64_t section) override
    {
        // Section is written before field, the reverse of the parameter order: field 3 of section
        // 1 gives "reload 1,3".
        calls.append(QStringLiteral("reload %1,%2").arg(section).arg(field));
    }
    void setDefaultFirstResponder() override { calls.append("setDefaultFirstResponder"); }
    void showErrorSheetWithTitle(const QString& title, const QString& description,
                                 const QString& button) override
    {
        calls.append(QStringLiteral("sheet %1|%2|%3").arg(title, description, button));
    }
    QObject* fieldAtIndex(int64_t field, int64_t section) override
    {
        // Only field 3 of section 1 answers with an object; swapping the two numbers gives null.
        return field == 3 && section == 1 ? &repeatField : nullptr;
    }
    QRectF valueViewFrameOfField(int64_t, int64_t) override { return QRectF(10, 2, 120, 18); }
    bool takesInput() const override { return input; }

    // The lines that start with `prefix`.
    QStringList callsStartingWith(const QString& prefix) const
    {
        // A plain prefix match: "reload" also finds "reloadData", while "reload " with the space
        // finds only the field reloads.
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith(prefix))
                found.append(call);
        return found;
    }

    BVOverviewController* owner;
    bool input = false;
    QObject repeatField;
    QStringList calls;
};

class RecordingPopover : public BVCustomRepeatPopover {
public:
    int64_t repeatFrequency() const override { return frequency; }
    void setRepeatFrequency(int64_t value) override { frequency = value; }
    int64_t repeatInterval() const override { return interval; }
    void setRepeatInterval(int64_t value) override { interval = value; }
    int64_t repeatOccurrences() const override { return occurrences; }
    void setRepeatOccurrences(int64_t value) override { occurrences = value; }
    void showCustomRepeatPopoverRelativeToRect(QRectF rect, QObject* view,
                                               const QDateTime& date) override
    {
        // A second showing overwrites these three, and only `shown` tells that there were several.
        shownAt = rect;
        shownOn = view;
        shownFor = date;
        ++shown;
    }

    int64_t frequency = 0, interval = 0, occurrences = 0;
    QRectF shownAt;
    QObject* shownOn = nullptr;
    QDateTime shownFor;
    int shown = 0;

    // Installs a factory whose editors are recorded in `made` (the last one made first).
    static void install(QList<RecordingPopover*>& made)
    {
        // The lambda keeps a reference to `made`, so the list must live as long as the factory can
        // be called. The caller owns the editor, and the pointer in the list is valid only while
        // that owner keeps it.
        BVCustomRepeatPopover::setFactory([&made] {
            auto popover = std::make_unique<RecordingPopover>();
            made.prepend(popover.get());
            return popover;
        });
    }
};

class RecordingApplicationDelegate : public BVApplicationDelegate {
public:
    // The destructor sets the instance to null without looking at who set it, so keep one of these
    // alive at a time.
    RecordingApplicationDelegate() { BVApplicationDelegate::setInstance(this); }
    ~RecordingApplicationDelegate() override { BVApplicationDelegate::setInstance(nullptr); }

    void cacheMenuItemForInsertedChecklist(const BVProject& c) override
    {
        calls.append("inserted " + c.name());
    }
    void cacheMenuItemForUpdatedChecklist(const BVProject& c) override
    {
        calls.append("updated " + c.name());
    }
    void cacheMenuItemForDeletedChecklist(const BVProject& c) override
    {
        calls.append("deleted " + c.name());
    }
    void reloadActiveOverview() override { calls.append("reloadActiveOverview"); }
    void switchToPreviouslyActiveTool() override { calls.append("switchToPreviouslyActiveTool"); }
    void updateStatusBar() override { calls.append("updateStatusBar"); }

    QStringList calls;
};

class RecordingBadgeManager : public BVBadgeManager {
public:
    static std::shared_ptr<RecordingBadgeManager> install()
    {
        // Shared with the base class's instance, so the test can read `updates` afterwards.
        auto manager = std::make_shared<RecordingBadgeManager>();
        BVBadgeManager::setInstance(manager);
        return manager;
    }
    void updateAllBadgeValues() override { ++updates; }
    int updates = 0;
};
