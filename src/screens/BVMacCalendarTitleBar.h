// BVMacCalendarTitleBar: the Calendar's tall title bar: the month title, the previous / Today /
// next buttons and the project filter at the top, and the seven weekday names above the grid's
// columns, in the user's locale and upper case.
#pragma once

#include "screens/BVMacTitleBar.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

class BVMacCustomButton;

class BVMacCalendarTitleBar : public BVMacTitleBar {
    Q_OBJECT

public:
    explicit BVMacCalendarTitleBar(const QRectF& frame = QRectF());

    BVMacCustomButton* previousButton() const { return previousButton_; }
    BVMacCustomButton* todayButton() const { return todayButton_; }
    BVMacCustomButton* nextButton() const { return nextButton_; }
    const QList<platform::TextField*>& sectionTitleViews() const { return sectionTitleViews_; }
    // The grid's column width; 0 until the grid is laid out.
    double sectionWidth() const { return sectionWidth_; }
    void setSectionWidth(double width) { sectionWidth_ = width; }
    // Kept, not shown.
    const QStringList& sectionTitles() const { return sectionTitles_; }
    void setSectionTitles(const QStringList& titles) { sectionTitles_ = titles; }
    // The first column's day; the captions name its weekday and the six after it.
    const QDateTime& startDate() const { return startDate_; }
    void setStartDate(const QDateTime& date) { startDate_ = date; }

    void applyLayout() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // The images of the month buttons, to be read ahead of the first bar made.
    static QStringList imageNames();

    // Each tells the delegate, when it is a calendar title bar delegate.
    void previousButtonPressed(QObject* sender);
    void todayButtonPressed(QObject* sender);
    void nextButtonPressed(QObject* sender);

private:
    BVMacCustomButton* makeButton(const char* skin, void (BVMacCalendarTitleBar::*pressed)(QObject*));

    BVMacCustomButton* previousButton_;
    BVMacCustomButton* todayButton_;
    BVMacCustomButton* nextButton_;
    QList<platform::TextField*> sectionTitleViews_;
    double sectionWidth_ = 0;
    QStringList sectionTitles_;
    QDateTime startDate_;
};
