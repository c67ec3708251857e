// BVMacIndicatorTimeView: the reminder bell of a task row. It shows the bell while a reminder is
// set or the mouse is over it; a click opens a small popover below it with a time field, and the
// time entered there becomes its value and is sent to its target.
#pragma once

#include "detail/BVMacTimeField.h"
#include "platform/ImageView.h"
#include "platform/PopoverWindow.h"
#include "platform/TargetAction.h"
#include "toolkit/BVMacTextFieldDelegate.h"
#include "values/BVImage.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

class BVMacIndicatorTimeView : public platform::ImageView, public BVMacTextFieldDelegate {
    Q_OBJECT

public:
    // The images "icon-reminder" and "icon-reminder-hover"; no value, day or popover; the
    // pointing hand over the whole view.
    explicit BVMacIndicatorTimeView(const QRectF& frame = QRectF());
    // An open popover closes with the view.
    ~BVMacIndicatorTimeView() override;

    // The reminder; invalid for none. Setting it sends nothing and refreshes the image.
    QDateTime timeValue() const { return timeValue_; }
    void setTimeValue(const QDateTime& value);
    // The day the popover's field merges a typed time into (the task's due day).
    QDateTime datePart() const { return datePart_; }
    void setDatePart(const QDateTime& day) { datePart_ = day; }

    // Null: none.
    const std::shared_ptr<BVImage>& indicatorImage() const { return indicatorImage_; }
    void setIndicatorImage(std::shared_ptr<BVImage> image);
    const std::shared_ptr<BVImage>& highlightedIndicatorImage() const
    {
        return highlightedIndicatorImage_;
    }
    void setHighlightedIndicatorImage(std::shared_ptr<BVImage> image);
    bool mouseOver() const { return mouseOver_; }
    // Under the mouse the highlighted image (else the normal one); otherwise the normal image
    // while a reminder is set; else none.
    void updateActiveIndicatorImage();

    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const platform::Action& action() const { return action_; }
    void setAction(platform::Action action) { action_ = std::move(action); }

    // Opens the popover below the view (nothing when one is open): a new time field with this
    // view's day and value, which takes the keyboard.
    void showTimeFieldOverlay();
    // Closes and drops an open popover.
    void hideTimeFieldOverlay();
    // The open popover and its field; null when none.
    platform::PopoverWindow* timeChooserPopover() const { return popover_; }
    BVMacTimeField* timeField() const { return field_; }

    // The field's action: its value becomes this view's, the popover closes, and this view's
    // action goes to its target.
    void timeFieldActionTriggered(QObject* sender);
    // Escape in the field closes the popover and keeps the value; nothing else is handled.
    bool doCommandBySelector(platform::TextField* field, const QString& command) override;
    // However the popover closed: the reference is dropped.
    void popoverDidClose();

    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event&) override {}
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;

private:
    std::shared_ptr<BVImage> indicatorImage_;
    std::shared_ptr<BVImage> highlightedIndicatorImage_;
    QPointer<platform::PopoverWindow> popover_;
    QPointer<BVMacTimeField> field_;
    QPointer<QObject> target_;
    platform::Action action_;
    QDateTime datePart_;
    QDateTime timeValue_;
    bool mouseOver_ = false;
};
