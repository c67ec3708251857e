// Geometry in points of the flipped view: a 35-point header, the initials band from 35 to 55,
// then six rows of 20 points; the first 22-point column holds the week numbers, each day 22 wide.
#include "detail/BVMacMonthChooser.h"

#include "platform/Event.h"
#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/StandardColors.h"
#include "values/EXCalendar.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The grid does not fill the square: 22 + 7 × 22 = 176 and 55 + 6 × 20 = 175, which leaves 4
// points at the right and 5 at the bottom. drawRect and dayAtPoint both work from these constants,
// so a change here moves the drawn days and the clickable ones together.
constexpr double kSide = 180;
constexpr double kHeader = 35;
constexpr double kBandBottom = 55;
constexpr double kCell = 22;
constexpr double kRow = 20;

struct Palette {
    QColor initials {111, 133, 143};
    QColor weekend {128, 148, 157};
    QColor todayNumber {30, 31, 31};
    QColor band {242, 244, 245};
    QColor weekendHeader {230, 233, 235};
    QColor weekendBody {242, 244, 245};
    QColor selectedMark {27, 120, 203};
    QColor todayMark {226, 231, 233};
    QFont small = platform::Font::systemFont(10);
    QFont weekNumber = platform::Font::systemFont(8);
    QFont year = platform::Font::systemFont(11);
};

const Palette& sharedPalette()
{
    // Built at the first drawing and not at program start, because a QFont needs the application
    // object to exist; later drawings share the same copy.
    static const Palette shared;
    return shared;
}

double textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

void drawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
              double x, double top)
{
    painter.setFont(font);
    painter.setPen(color);
    // QPainter places text by its baseline, so adding the ascent lets callers give the top of the
    // line instead.
    painter.drawText(QPointF(x, top + QFontMetricsF(font).ascent()), text);
}

bool isWeekend(int64_t weekday)
{
    // Saturday is 7 and Sunday is 1, whatever day the week starts on, so the shading follows the
    // weekday and not the column.
    return weekday == 7 || weekday == 1;
}

} // namespace

QColor BVMacMonthChooser::headerBackgroundColor()
{
    return QColor(230, 55, 46);
}

void BVMacMonthChooser::appendRoundedRect(const QRectF& rect, double radius, QPainterPath& path)
{
    if (rect.isEmpty())
        return;
    if (radius <= 0) {
        path.addRect(rect);
        return;
    }
    // At most half the shorter side, so that neighbouring corners cannot overlap: a 20 × 18
    // rectangle gets a radius of 9 at most.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    const double d = 2 * r;
    // Qt counts angles counterclockwise from three o'clock, so the sweeps of -90 run clockwise:
    // bottom left, top left, top right, bottom right. arcTo joins each arc to the current point
    // with a straight line, which draws the sides, and closing the path adds the rest of the
    // bottom edge.
    path.moveTo(rect.center().x(), rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    path.closeSubpath();
}

BVMacMonthChooser::BVMacMonthChooser(const QRectF& frame) : platform::View(frame)
{
    // The two frames mirror each other: 5 points from the left and right sides (145 + 30 = 175)
    // and 6 from the header's top and bottom (6 + 23 = 29 of 35).
    previousButton_ = makeButton(QRectF(5, 6, 30, 23), "button_datepicker_left",
                                 &BVMacMonthChooser::previousButtonPressed);
    nextButton_ = makeButton(QRectF(145, 6, 30, 23), "button_datepicker_right",
                             &BVMacMonthChooser::nextButtonPressed);
}

BVMacCustomButton* BVMacMonthChooser::makeButton(const QRectF& frame, const char* image,
                                                 void (BVMacMonthChooser::*pressed)(QObject*))
{
    auto* button = new BVMacCustomButton(frame);
    button->setDrawsBackground(false);
    button->setAllowsKeyboardAccess(false);
    button->setImage(platform::Image::named(QLatin1String(image)));
    button->setAlternateImage(platform::Image::named(QLatin1String(image) + "_pressed"));
    button->setTarget(this);
    button->setAction(platform::action(pressed));
    addSubview(button);
    return button;
}

void BVMacMonthChooser::recalculateMonthCalendar()
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    if (activeYear_ == 0) {
        const EXDateOnly shown = selectedDay().value_or(calendar.dateOnlyForToday());
        activeYear_ = shown.year();
        activeMonth_ = shown.month();
    }
    const EXDateOnly first(activeYear_, activeMonth_, 1);
    // With weeks starting on Monday and a month starting on Wednesday the offset is 2, so the grid
    // opens with the last two days of the month before. An offset of 0 puts the first in the top
    // left cell.
    const int64_t offset = EXCalendar::weekdaysFromWeekday(calendar.firstWeekday(),
                                                           calendar.weekdayForDateOnly(first));
    // If the calendar cannot step back that far, the grid starts at the first of the month itself.
    startDay_ = calendar.dateOnlyByAddingDays(-offset, first).value_or(first);
}

void BVMacMonthChooser::calculateMonthCalendar()
{
    if (activeYear_ == 0)
        recalculateMonthCalendar();
}

void BVMacMonthChooser::previousButtonPressed(QObject*)
{
    // Makes sure there is a month to step from. Without it, a press before the first drawing would
    // count down from month 0 and year 0.
    calculateMonthCalendar();
    if (--activeMonth_ < 1) {
        // From January the month drops to 0, which becomes December of the year before.
        activeMonth_ = 12;
        --activeYear_;
    }
    recalculateMonthCalendar();
    setNeedsDisplay();
}

void BVMacMonthChooser::nextButtonPressed(QObject*)
{
    calculateMonthCalendar();
    if (++activeMonth_ > 12) {
        activeMonth_ = 1;
        ++activeYear_;
    }
    recalculateMonthCalendar();
    setNeedsDisplay();
}

std::optional<EXDateOnly> BVMacMonthChooser::dayAtPoint(const QPointF& point) const
{
    if (!(point.x() > kCell && point.y() > kBandBottom))
        return std::nullopt;
    // The point (70, 80) gives column 48 / 22 = 2 and row 25 / 20 = 1, so the day 9 days after
    // startDay_. The limits of 6 and 5 catch the strips beyond the grid: x 178 would otherwise
    // give column 7, which is the first day of the next row.
    const int64_t column = std::min<int64_t>(6, int64_t((point.x() - kCell) / kCell));
    const int64_t row = std::min<int64_t>(5, int64_t((point.y() - kBandBottom) / kRow));
    return EXCalendar::currentCalendar().dateOnlyByAddingDays(7 * row + column, startDay_);
}

void BVMacMonthChooser::mouseUp(const platform::Event& event)
{
    // dayAtPoint counts from startDay_, which means nothing until the month has been computed.
    calculateMonthCalendar();
    const auto day = dayAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    if (!day)
        return;
    setNeedsDisplay();
    // Kept last: it runs the delegate's code, and nothing in this view is touched after it.
    chooseDay(*day);
}

void BVMacMonthChooser::drawRect(QPainter& painter, const QRectF&)
{
    calculateMonthCalendar();
    const Palette& p = sharedPalette();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // Paired with the restore at the end, so the clip, font and pen set here do not reach the
    // caller's painter.
    painter.save();
    if (clipsToRoundedBounds()) {
        QPainterPath clip;
        appendRoundedRect(bounds(), 4, clip);
        painter.setClipPath(clip);
    }

    const platform::Image header = platform::Image::named(QStringLiteral("datepicker_header"));
    header.drawInRect(painter, QRectF(0, 0, kSide, kHeader));
    const double headerHeight = header.isNull() ? kHeader : header.size().height();
    painter.fillRect(QRectF(0, headerHeight, kSide, kSide - headerHeight),
                     platform::StandardColors::white());

    // The year above the month's name, both centred.
    const double t = 18;
    const EXDateOnly first(activeYear_, activeMonth_, 1);
    const QString year = QString::number(activeYear_);
    // The year's line ends at 18 and the month's begins at 16; the overlap of 2 points closes up
    // the space between the two lines. Rounding x keeps the text on whole points.
    drawText(painter, year, p.year, platform::StandardColors::white(),
             std::round((kSide - textWidth(p.year, year)) / 2), t - lineHeight(p.year));
    const QString month = calendar.nameForMonthOfDateOnly(first).toUpper();
    drawText(painter, month, p.small, platform::StandardColors::white(),
             std::round((kSide - textWidth(p.small, month)) / 2), t - 2);

    // Numbers and initials end a margin before their cell's right edge.
    const double margin = std::round((kCell - textWidth(p.small, QStringLiteral("33"))) / 2) - 1;
    // The margin roughly centres a two-digit number: if "33" is 12 points wide, it is round(10 /
    // 2) - 1 = 4. Single digits end at the same edge, so the units line up down a column.
    const auto rightAligned = [&](const QString& text, const QFont& measured, double cellRight) {
        return cellRight - textWidth(measured, text) - margin;
    };
    const double textTop = std::round((kRow - lineHeight(p.small)) / 2);

    painter.fillRect(QRectF(0, kHeader, kSide, kBandBottom - kHeader), p.band);
    const QStringList initials = weekdayInitials();
    int64_t weekday = calendar.firstWeekday();
    for (int i = 0; i < 7; ++i, weekday = EXCalendar::nextWeekday(weekday)) {
        const double x = kCell + kCell * i;
        // The last column also takes the 4 points left over (x 154, width 26), so weekend shading
        // reaches the view's edge. Its text still aligns to the 22-point cell, in line with the
        // numbers below.
        const double w = i == 6 ? kSide - x : kCell;
        if (isWeekend(weekday)) {
            painter.fillRect(QRectF(x, kHeader, w, kBandBottom - kHeader), p.weekendHeader);
            painter.fillRect(QRectF(x, kBandBottom, w, kSide - kBandBottom), p.weekendBody);
        }
        // value() gives an empty string for an index past the end, so a list shorter than seven
        // leaves columns without an initial instead of failing.
        const QString initial = initials.value(i);
        drawText(painter, initial, p.small, p.initials, rightAligned(initial, p.small, x + kCell),
                 kHeader + textTop);
    }

    const std::optional<EXDateOnly> selected = selectedDay();
    const EXDateOnly today = calendar.dateOnlyForToday();
    // Runs on through all 42 cells without a reset between rows, so each row's first day is also
    // the one its week number is taken from.
    std::optional<EXDateOnly> day = startDay_;
    for (int row = 0; row < 6; ++row) {
        const double y = kBandBottom + kRow * row;
        const QString week = QString::number(calendar.weekForDateOnly(day));
        // Drawn in the 8-point font but measured in the 10-point one, so week numbers end slightly
        // further left than the margin alone would put them.
        drawText(painter, week, p.weekNumber, p.initials, rightAligned(week, p.small, kCell),
                 y + std::floor((kRow - lineHeight(p.small)) / 2));
        for (int column = 0; column < 7; ++column) {
            const double x = kCell + kCell * column;
            const QString number = QString::number(day->day());
            // The selected day's colour wins over today's, and today's over the weekend's. Days of
            // the neighbouring months are coloured like those of the month shown.
            QColor color = isWeekend(calendar.weekdayForDateOnly(day))
                ? p.weekend
                : platform::StandardColors::black();
            const bool isSelected = selected && *selected == *day;
            if (isSelected || *day == today) {
                QPainterPath mark;
                // The mark leaves 1 point free on each side of the 22 × 20 cell, so marks on
                // adjacent days do not touch.
                appendRoundedRect(QRectF(x + 1, y + 1, 20, 18), 3, mark);
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillPath(mark, isSelected ? p.selectedMark : p.todayMark);
                painter.restore();
                color = isSelected ? platform::StandardColors::white() : p.todayNumber;
            }
            drawText(painter, number, p.small, color, rightAligned(number, p.small, x + kCell),
                     y + textTop);
            day = calendar.dateOnlyByAddingDays(1, day);
        }
    }
    painter.restore();
}
