// BVMacMonthChooser: the 180 × 180 month calendar that both day choosers are: a header with the
// year, the month and the previous and next month buttons, a band of weekday initials, and six
// week rows with their week numbers, today's mark and the selected day's mark.
#pragma once

#include "platform/View.h"
#include "toolkit/BVMacCustomButton.h"
#include "values/EXDateOnly.h"

#include <QColor>
#include <QPainterPath>

#include <optional>

class BVMacMonthChooser : public platform::View {
    Q_OBJECT

public:
    // The device RGB 230, 55, 46 painted around the calendar in its popover.
    static QColor headerBackgroundColor();
    // Adds `rect` with rounded corners to `path`, starting and ending at the middle of its bottom
    // edge; nothing for an empty rectangle, a plain rectangle for a radius of 0 or less.
    static void appendRoundedRect(const QRectF& rect, double radius, QPainterPath& path);

    // The month shown; 0 until it is first computed.
    int64_t activeYear() const { return activeYear_; }
    int64_t activeMonth() const { return activeMonth_; }
    // The first day drawn (top left): the first of the month less the days from the week's
    // first weekday; valid once the month is computed.
    EXDateOnly startDay() const { return startDay_; }
    // Computes the month again: from the value's month (today's without a value) when none is
    // shown yet, and the first day drawn.
    void recalculateMonthCalendar();
    // The same, only while no month is shown yet: the shown month moves only by the buttons.
    void calculateMonthCalendar();
    // A month back or ahead (across years); the selected day stays.
    void previousButtonPressed(QObject* sender = nullptr);
    void nextButtonPressed(QObject* sender = nullptr);
    BVMacCustomButton* previousButton() const { return previousButton_; }
    BVMacCustomButton* nextButton() const { return nextButton_; }
    // The day drawn under a point of the view: only right of x 22 and below y 55 (strictly);
    // points right of or below the grid count for the last column or row.
    std::optional<EXDateOnly> dayAtPoint(const QPointF& point) const;

    bool becomeFirstResponder() override { return false; }
    void mouseDown(const platform::Event&) override {}
    // A click on a day chooses it.
    void mouseUp(const platform::Event& event) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    explicit BVMacMonthChooser(const QRectF& frame);

    // The day the value falls on; none without a value.
    virtual std::optional<EXDateOnly> selectedDay() const = 0;
    // Makes `day` the value and tells the delegate.
    virtual void chooseDay(const EXDateOnly& day) = 0;
    virtual bool clipsToRoundedBounds() const = 0;
    // The seven initials drawn over the columns, from the week's first weekday on.
    virtual QStringList weekdayInitials() const = 0;

private:
    BVMacCustomButton* makeButton(const QRectF& frame, const char* image,
                                  void (BVMacMonthChooser::*pressed)(QObject*));

    BVMacCustomButton* previousButton_;
    BVMacCustomButton* nextButton_;
    int64_t activeYear_ = 0;
    int64_t activeMonth_ = 0;
    EXDateOnly startDay_;
};
