/*
 * Swaps the bell image on the time's validity alone; storing the date part leaves what is shown
 * unchanged.
 */
#include "screens/BVMacTaskReminderIndicator.h"

#include "platform/Image.h"

BVMacTaskReminderIndicator::BVMacTaskReminderIndicator(const QRectF& frame)
    : platform::ImageView(frame)
{
}

void BVMacTaskReminderIndicator::setTimeValue(const QDateTime& value)
{
    timeValue_ = value;
    setImage(value.isValid() ? platform::Image::named(QStringLiteral("icon-reminder"))
                             : platform::Image());
}
