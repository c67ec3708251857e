/*
 * Keeps an item's enabled state in step with its target action and passes clicks on to that
 * action. The answer validate stores is what invoke checks, so a click goes by the last validation
 * and does not ask again.
 */
#include "app/BVMacToolbarItem.h"

#include "toolkit/BVMacAnimatedImageView.h"

#include <QWidget>

BVMacToolbarItem::BVMacToolbarItem(const QString& identifier, QObject* parent)
    : QObject(parent), identifier_(identifier)
{
}

void BVMacToolbarItem::setEnabled(bool enabled)
{
    // Setting the same state emits nothing, so repeated validation signals only real changes.
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit changed();
}

void BVMacToolbarItem::validate()
{
    const std::shared_ptr<BVAction> action = target();
    if (!action)
        return;
    const bool enabled = action->validateToolbarItem(this);
    if (view_) {
        // The animated view draws itself dimmed; other views take Qt's own state.
        if (auto* animated = qobject_cast<BVMacAnimatedImageView*>(view_.data()))
            animated->setEnabled(enabled);
        else
            view_->setEnabled(enabled);
    }
    setEnabled(enabled);
}

void BVMacToolbarItem::invoke(QObject* sender)
{
    if (!enabled_)
        return;
    if (const std::shared_ptr<BVAction> action = target())
        action->actionInvoked(sender);
}
