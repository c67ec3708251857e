// BVAction: a toolbar action of the main window or of a tool, with optional sub-actions (the
// segments of a segmented action); also BVActionList and the segmented-control interface the
// action reads the chosen segment from.
#pragma once

#include "values/BVImage.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

// Implemented by a control that shows segments (the segmented toolbar item); the action asks it
// which segment the user chose.
class BVSegmentedControl {
public:
    virtual ~BVSegmentedControl() = default;
    // The chosen segment, -1 when none is.
    virtual int64_t selectedSegment() const = 0;
};

class BVAction {
public:
    // No title, icon, tooltip, custom view or sub-actions; zero sizes; not an add action; the
    // toolbar item targets the action itself.
    BVAction(const QString& identifier, int64_t index);
    virtual ~BVAction() = default;
    BVAction(const BVAction&) = delete;
    BVAction& operator=(const BVAction&) = delete;

    // Whether the action can run now. The toolbar and menu forms answer validate() unless a
    // subclass says otherwise; the item is the asking toolbar or menu item (may be null).
    virtual bool validate() { return true; }
    virtual bool validateToolbarItem(QObject* item);
    virtual bool validateMenuItem(QObject* item);

    // With sub-actions and a sender that is a segmented control with a chosen segment below the
    // sub-action count, passes the call on to that sub-action; otherwise does nothing. Subclasses
    // that act themselves override it.
    virtual void actionInvoked(QObject* sender);

    const QString& identifier() const { return identifier_; }
    int64_t index() const { return index_; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const std::shared_ptr<BVImage>& icon() const { return icon_; }
    void setIcon(std::shared_ptr<BVImage> icon) { icon_ = std::move(icon); }
    const QString& tooltip() const { return tooltip_; }
    void setTooltip(const QString& tooltip) { tooltip_ = tooltip; }
    double titleWidth() const { return titleWidth_; }
    void setTitleWidth(double width) { titleWidth_ = width; }
    // Sizes of the custom view in the small and the regular toolbar; empty keeps the toolbar's.
    QSizeF smallIconSize() const { return smallIconSize_; }
    void setSmallIconSize(QSizeF size) { smallIconSize_ = size; }
    QSizeF largeIconSize() const { return largeIconSize_; }
    void setLargeIconSize(QSizeF size) { largeIconSize_ = size; }
    bool addAction() const { return addAction_; }
    void setAddAction(bool flag) { addAction_ = flag; }
    bool useDefaultActionInvokedSelector() const { return useDefaultActionInvokedSelector_; }
    void setUseDefaultActionInvokedSelector(bool flag) { useDefaultActionInvokedSelector_ = flag; }
    // The view shown in the toolbar item in place of a plain button. Not owned: the toolbar that
    // shows it owns it; null once it is gone.
    QObject* customView() const { return customView_; }
    void setCustomView(QObject* view) { customView_ = view; }
    const std::vector<std::shared_ptr<BVAction>>& subActions() const { return subActions_; }
    void setSubActions(std::vector<std::shared_ptr<BVAction>> actions)
    {
        subActions_ = std::move(actions);
    }

private:
    const QString identifier_;
    const int64_t index_;
    QString title_;
    std::shared_ptr<BVImage> icon_;
    QString tooltip_;
    double titleWidth_ = 0;
    QSizeF smallIconSize_{0, 0};
    QSizeF largeIconSize_{0, 0};
    bool addAction_ = false;
    bool useDefaultActionInvokedSelector_ = true;
    QPointer<QObject> customView_;
    std::vector<std::shared_ptr<BVAction>> subActions_;
};

// An ordered list of actions and the index of each by identifier.
struct BVActionList {
    std::vector<std::shared_ptr<BVAction>> actions;
    QHash<QString, int64_t> indexesByIdentifiers;
};
