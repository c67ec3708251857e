// BVMacTaskOverviewCell: the row of every task list: status icon, category icon, the name edited
// in place, project and notes lines, and at the right the notes indicator, assignee, repeat,
// due date, reminder, priority and flag, each a control whose change saves the task.
#pragma once

#include "overview/BVCustomRepeatPopover.h"
#include "overview/BVOverviewTaskCell.h"
#include "platform/Image.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTextChoiceFieldDelegate.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>

#include <memory>
#include <optional>

class BVMacDateField;
class BVMacImageChoiceView;
class BVMacImageToggleView;
class BVMacImageView;
class BVMacIndicatorChoiceView;
class BVMacIndicatorTimeView;
class BVMacTextChoiceField;
class BVMacTextField;

// Main thread only. The controls are owned by the cell's content view (the status icon by the
// cell as its accessory view); the accessors below never answer null. The controls some rows
// hide (category and its overlay, due date, repeat and reminder indicators, priority, flag,
// project line, assignee, notes indicator and notes) are built when first shown or asked for,
// with what the row was last given to show.
class BVMacTaskOverviewCell : public BVMacTableViewCell,
                              public BVOverviewTaskCell,
                              public BVMacTextChoiceFieldDelegate,
                              public BVMacCustomRepeatControllerDelegate {
    Q_OBJECT

public:
    // The row's background view draws its colour, the accessory rule and the insert marker;
    // a kind that `drawsOwnBackground` has none and draws its background in its own drawRect.
    BVMacTaskOverviewCell(const BVIndexPath& path, bool statusAccessoryShown,
                          bool showArchivedProjects, bool viewSmallCategoryIcons = false,
                          bool drawsOwnBackground = false);
    explicit BVMacTaskOverviewCell(const BVIndexPath& path = BVIndexPath())
        : BVMacTaskOverviewCell(path, false, false, false)
    {
    }
    ~BVMacTaskOverviewCell() override;

    // Every task row shows its notes line, also where its kind hides it. Off at start.
    static bool alwaysShowNotes();
    static void setAlwaysShowNotes(bool flag);

    BVIndexPath indexPath() const override { return BVMacTableViewCell::indexPath(); }

    // BVOverviewTaskCell. A task without id (the insert row's) makes this the placeholder cell;
    // null shows nothing new.
    void configureWithTask(const std::shared_ptr<BVTask>& task) override;
    // Copies each control that differs into `task`; a choice showing no item (its object is not
    // in the control's list) leaves that field alone. True when a field was set.
    bool inlineEditTask(BVTask& task) override;
    // The status images, and the due indicators and (where this kind shows it) the project
    // line, hidden.
    void prepareAhead() override;
    bool canInlineInsert() const override;
    // Shows the status-change date, not editable, in place of the due date.
    void setShowStatusChanged(bool show) override { showStatusChanged_ = show; }
    bool showStatusChanged() const { return showStatusChanged_; }

    // The status icon of a status code; none for a code outside -1 to 6.
    virtual void setStatus(int64_t status);
    void setFlagged(bool flagged);
    virtual void enableOverdueOverlayView(bool enable);
    void enableNotesIndicator(bool enable);
    // The width the height rule leaves the title of a content width (whole points).
    int64_t titleWidthForContentWidth(int64_t width) const;
    // The title keeps at least this width while the controls at its right can give way.
    static constexpr double MinimumTitleWidth = 150;
    // The due column's width: the longest day text of the locale's format in the field's font
    // ("Wednesday", "Sep 28, 2026", "28.09.2026"), at least 80 points.
    double dueColumnWidth() const;

    // The controls at the right of the title, from the right edge: flag, priority, due date with
    // its repeat and reminder indicators, notes indicator, assignee. With room to spare they take
    // their full columns; in a narrow row the priority and assignee columns narrow first, then
    // the assignee, notes indicator, priority, date indicators, flag and date hide in that order
    // until the title has MinimumTitleWidth.
    struct Strip {
        bool flag = false;
        bool priority = false;
        bool due = false;
        bool dueIndicators = false;
        bool notes = false;
        bool assigned = false;
        double priorityWidth = 80;
        double dueWidth = 80;
        double assignedWidth = 100;
        // The whole strip with the 12-point right margin.
        double width() const;
    };
    // The strip for a row whose title and strip share `available` points.
    Strip stripForWidth(double available) const;
    // What title and strip share in a content view `width` wide at x `contentX` of the row.
    double stripRoomForContentWidth(double width, double contentX) const;

    // Controls.
    BVMacTextField* titleView() const { return titleView_; }
    BVMacImageView* statusView() const { return statusView_; }
    BVMacImageToggleView* flagView() const;
    BVMacImageChoiceView* categoryIndicatorView() const;
    BVMacImageView* categoryOverlayView() const;
    BVMacDateField* dueView() const;
    BVMacIndicatorChoiceView* repeatIndicatorView() const;
    BVMacIndicatorTimeView* reminderIndicatorView() const;
    BVMacImageChoiceView* priorityView() const;
    BVMacTextChoiceField* projectChoiceView() const;
    BVMacTextField* assignedToNameView() const;
    BVMacImageView* indicatorNotesView() const;
    BVMacTextField* descriptionView() const;
    // The custom repeat editor; null when the application installed none.
    BVCustomRepeatPopover* customRepeatController() const { return customRepeatController_.get(); }

    // The insert row's marker: fill and dashed border.
    QColor insertSubjectBackgroundColor() const { return insertSubjectBackgroundColor_; }
    void setInsertSubjectBackgroundColor(const QColor& color)
    {
        insertSubjectBackgroundColor_ = color;
    }
    QColor insertSubjectBorderColor() const { return insertSubjectBorderColor_; }
    void setInsertSubjectBorderColor(const QColor& color) { insertSubjectBorderColor_ = color; }
    // A one-point vertical rule at x accessoryLineOffset; invalid: none. A negative offset also
    // moves the content's left edge to the status icon's rule.
    QColor accessoryLineColor() const { return accessoryLineColor_; }
    void setAccessoryLineColor(const QColor& color) { accessoryLineColor_ = color; }
    double accessoryLineOffset() const { return accessoryLineOffset_; }
    void setAccessoryLineOffset(double offset) { accessoryLineOffset_ = offset; }

    bool statusAccessoryShown() const { return statusAccessoryShown_; }
    bool showArchivedProjects() const { return showArchivedProjects_; }

    // Overrides of the row cell.
    // Ends any edit in the row without reporting it, then resets the row for another task.
    void prepareForReuse() override;
    double rowHeightForContentWidth(double width) override;
    void layoutContentView(const QRectF& contentRect) override;
    void applyLayout() override;
    // (17, 14, 16, 16) whatever the width.
    QRectF rectForAccessoryViewWithCellWidth(double width) override;
    // Logs the key and lets it go on.
    bool interpretCommandKey(char16_t character) override;
    // Title commands: a typed "#tag" or "@name" sets the row's controls.
    void didEditTextInField(platform::TextField* field) override;
    // The custom repeat item opens the editor; every other control reports the change.
    void controlActionInvoked(QObject* sender) override;
    // Over the background, under the controls: the accessory rule and the insert marker.
    virtual void drawCellDecorations(QPainter& painter);

    // A row of a kind that draws its controls keeps their widgets hidden and draws them as they
    // paint themselves, until a person turns to it: the pointer comes over it, a press lands on
    // it (handed, with its drags and release, to the control under it, as if they had shown),
    // it is selected (where its kind says so), it takes the keyboard or a field of it is edited.
    // Only then do the widgets show. Rows of other kinds show them from the start.
    bool controlsShown() const { return controlsShown_; }
    virtual void showControls();
    // While the controls do not show: the content view's and the status icon's, in stacking
    // order, with the painter at the row's origin. Nothing once they show.
    void drawUnshownControls(QPainter& painter);
    void setSelected(bool selected) override;
    void mouseEntered(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void rightMouseDown(const platform::Event& event) override;
    void rightMouseUp(const platform::Event& event) override;
    bool becomeFirstResponder() override;
    void activateField(platform::TextField* field) override;

    // Callbacks.
    void customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover& popover) override;
    void customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover& popover) override;
    // A Ctrl-click on the project line: the Projects tool with that project's row.
    void textChoiceFieldDidSelectNavigation(BVMacTextChoiceField* field) override;

protected:
    // Makes this row one that draws its controls until a person turns to it; with
    // `showWhenSelected`, selecting it also shows them.
    void drawControlsUntilTurnedTo(bool showWhenSelected);
    // The kind's own flags; each kind applies them after construction and after every reuse.
    virtual void applyKindFlags() { }
    // The image over the category icon (null: none), shown now or when the overlay is built.
    void setOverlayImage(const std::shared_ptr<BVImage>& image);
    // What the category icon, the image over it and the flag show, also while their controls
    // are not built (a null image: nothing), for a row that draws them itself until then.
    platform::Image categoryImageShown() const;
    platform::Image overlayImageShown() const;
    platform::Image flagImageShown() const;
    platform::Image priorityImageShown() const;
    // A control built on first need, just put among the others: true when the kind placed it
    // itself, so that the row need not be laid out again.
    virtual bool placedBuiltControl(platform::View*) { return false; }
    // After what the category icon, its overlay or the flag shows changed while not built.
    virtual void unbuiltImagesChanged() { }

    bool hideProjectChoiceView_ = true;
    bool hideCategoryChoiceView_ = false;
    bool hidePriorityView_ = false;
    bool hideDueView_ = false;
    bool hideAssignedToNameView_ = false;
    bool hideFlagView_ = false;
    bool hideDescriptionView_ = true;

    // The controls built on first need as they are now; null while not built.
    BVMacImageToggleView* builtFlagView() const { return flagView_; }
    BVMacImageChoiceView* builtCategoryIndicatorView() const { return categoryIndicatorView_; }
    BVMacImageView* builtCategoryOverlayView() const { return categoryOverlayView_; }
    BVMacDateField* builtDueView() const { return dueView_; }
    BVMacImageChoiceView* builtPriorityView() const { return priorityView_; }
    BVMacIndicatorChoiceView* builtRepeatIndicatorView() const { return repeatIndicatorView_; }
    BVMacIndicatorTimeView* builtReminderIndicatorView() const { return reminderIndicatorView_; }
    BVMacTextField* builtAssignedToNameView() const { return assignedToNameView_; }
    BVMacImageView* builtIndicatorNotesView() const { return indicatorNotesView_; }
    BVMacTextField* builtDescriptionView() const { return descriptionView_; }

private:
    // Builders of the controls made on first need: each makes its control with what the row
    // was last given to show, puts it in its place among the others and, outside a layout, lays
    // the row out again when it has been laid out. Answer the control.
    BVMacImageChoiceView* buildCategoryIndicatorView();
    BVMacImageView* buildCategoryOverlayView();
    BVMacImageToggleView* buildFlagView();
    BVMacDateField* buildDueView();
    BVMacImageChoiceView* buildPriorityView();
    BVMacIndicatorChoiceView* buildRepeatIndicatorView();
    BVMacIndicatorTimeView* buildReminderIndicatorView();
    BVMacTextChoiceField* buildProjectChoiceView();
    BVMacTextField* buildAssignedToNameView();
    BVMacImageView* buildIndicatorNotesView();
    BVMacTextField* buildDescriptionView();
    // `hiddenByKind`: the row's kind never shows it, so it was built hidden.
    void placeBuiltControl(platform::View* control, bool hiddenByKind = false);
    // While the row draws its controls, the layout leaves its image controls (category icon,
    // the image over it, repeat and reminder indicators, priority and flag) and its due date
    // unbuilt and keeps their frames here: the row draws their images and the date's text there
    // until a person turns to it, then builds them into these places. Empty: not drawn.
    struct DrawnPlaces {
        QRectF category;
        QRectF overlay;
        QRectF due;
        QRectF repeat;
        QRectF reminder;
        QRectF priority;
        QRectF flag;
    };
    // Keeps `frame` in `place` when `built` is null and the row draws its controls; answers
    // whether it did (false: the caller builds and places the control).
    bool keepDrawnPlace(const platform::View* built, QRectF& place, const QRectF& frame) const;
    // Puts a control just built into its kept place; false when it has none.
    bool placeDrawnControl(platform::View* control);
    void drawUnbuiltControls(QPainter& painter) const;
    // The keyboard's way through the row's fields that are built.
    void chainKeyViews();
    // What the row shows in the controls built on first need, kept while they are not built.
    void showDueValue();
    void showPriorityValue();
    void showDueIndicatorValues();
    // The date and priority as shown, also while their controls are not built; the setters
    // change what the control shows, not the task.
    QDateTime dueValue() const;
    void setDueValue(const QDateTime& due);
    void setPriorityValue(int64_t priority);
    QString assignedText() const;
    QString notesText() const;

    void resetFlags();
    void fetchChoiceSets();
    // The content's left edge in content coordinates for a content view at x `contentX`.
    int64_t leftEdge(double contentX) const;
    // The title's height at a width; an empty title measures its placeholder.
    double titleHeightForWidth(double width) const;
    static int64_t idOfChoice(const QVariant& value);
    // Shows the controls and hands the press to the one under it; false when it lands on the
    // row itself.
    bool pressShownControl(const platform::Event& event, bool right);
    // Hands a drag or a release to the control that took the press; false when none did.
    bool forwardToPressedControl(const platform::Event& event,
                                 void (platform::View::*handler)(const platform::Event&),
                                 bool last);
    // After something the row draws itself changed while the controls do not show.
    void redrawUnshownControls();

    const bool statusAccessoryShown_;
    const bool showArchivedProjects_;
    const bool viewSmallCategoryIcons_;
    bool showStatusChanged_ = false;

    BVMacTextField* titleView_;
    BVMacImageChoiceView* categoryIndicatorView_ = nullptr;
    BVMacImageView* categoryOverlayView_ = nullptr;
    BVMacDateField* dueView_ = nullptr;
    BVMacIndicatorChoiceView* repeatIndicatorView_ = nullptr;
    std::unique_ptr<BVCustomRepeatPopover> customRepeatController_;
    BVMacIndicatorTimeView* reminderIndicatorView_ = nullptr;
    BVMacImageChoiceView* priorityView_ = nullptr;
    BVMacImageView* statusView_;
    BVMacImageToggleView* flagView_ = nullptr;
    BVMacTextChoiceField* projectChoiceView_ = nullptr;
    BVMacTextField* assignedToNameView_ = nullptr;
    BVMacImageView* indicatorNotesView_ = nullptr;
    BVMacTextField* descriptionView_ = nullptr;
    bool applyingLayout_ = false;

    bool controlsShown_ = true;
    bool showWhenSelected_ = false;
    // The control a press went to while the controls did not show, and whether an event is
    // being handed to it (it comes back here through its superviews).
    QPointer<platform::View> pressedControl_;
    bool forwarding_ = false;

    // The values of the controls built on first need, as last given (a new row's until then).
    struct Shown {
        std::optional<QString> category;
        bool categoryHidden = false;
        std::shared_ptr<BVImage> overlay;
        bool flagged = false;
        bool flagHidden = false;
        QDateTime due;
        // What the date field shows for `due`, while it is not built.
        QString dueText;
        bool dueHidden = false;
        // Whether a click can start editing the date (not while it shows the status change).
        bool dueActivatable = true;
        std::optional<int64_t> priority;
        bool priorityHidden = false;
        bool dueIndicatorsHidden = true;
        std::optional<int64_t> repeat;
        bool reminderSet = false;
        QDateTime reminderDatePart;
        QDateTime reminderTime;
        bool projectHidden = true;
        std::optional<QString> projectValue;
        QString assigned;
        bool assignedHidden = false;
        bool notesIndicatorHidden = false;
        QString notes;
        bool notesHidden = false;
    };
    Shown shown_;
    DrawnPlaces drawn_;

    // The task's repeat rule as last shown, put back when a custom rule is cancelled.
    int64_t repeat_ = 0;
    int64_t repeatFrequency_ = 0;
    int64_t repeatInterval_ = 0;
    int64_t repeatOccurrences_ = 0;

    QColor insertSubjectBackgroundColor_;
    QColor insertSubjectBorderColor_;
    QColor accessoryLineColor_;
    double accessoryLineOffset_ = 51.0;
};
