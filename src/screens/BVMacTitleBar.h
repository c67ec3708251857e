// BVMacTitleBar: the bar at the top of an overview pane and of the detail editor: a large title
// with an optional description below it, a status icon with an overlay at the left, and at the
// right a scope label, the scope switch and a filter button. Reports choices to its delegate.
#pragma once

#include "platform/ImageView.h"
#include "platform/TextField.h"
#include "screens/BVMacContextToolbarDelegate.h"
#include "screens/BVMacTitleBarDelegate.h"
#include "screens/BVMacToggleToolbar.h"
#include "toolkit/BVMacCustomFilterButton.h"
#include "toolkit/BVMacLabel.h"
#include "toolkit/BVMacLayoutableView.h"

#include <QColor>
#include <QImage>
#include <QVariantList>

#include <functional>

// The status icon: an image view that reports clicks. `special` is kept for the owner.
class BVMacTitleBarStatusIconView : public platform::ImageView {
    Q_OBJECT

public:
    explicit BVMacTitleBarStatusIconView(const QRectF& frame = QRectF())
        : platform::ImageView(frame)
    {
    }
    bool special() const { return special_; }
    void setSpecial(bool special) { special_ = special; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void mouseDown(const platform::Event&) override {}
    void mouseUp(const platform::Event&) override
    {
        if (action_)
            action_();
    }

private:
    bool special_ = false;
    std::function<void()> action_;
};

class BVMacTitleBar : public BVMacLayoutableView, public BVMacContextToolbarDelegate {
    Q_OBJECT

public:
    explicit BVMacTitleBar(const QRectF& frame = QRectF());

    // A borderless, read-only label without background, black, left aligned and empty; a
    // multi-line one wraps at words, a single-line one truncates at the tail.
    static platform::TextField* createLabelViewMultiline(bool multiline);
    // The height of the field's text laid out at `width`, whole points rounded up; 0 without
    // text.
    static double preferredHeightForWidth(double width, const platform::TextField* field);

    bool isFlipped() const { return true; }
    // (0, height) without the description; with it titleHeight + 7 + the description's height
    // at the width the layout leaves it.
    QSizeF preferredSize() const override;
    int32_t flexible() const override;
    void applyLayout() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // Null strings show as empty.
    void setTitle(const QString& title);
    void setSubTitle(const QString& text);
    bool showDescription() const { return showDescription_; }
    void setShowDescription(bool flag);
    void setScopeLabel(const QString& text);
    // Rebuilds the scope switch: a string gives a titled item, an image (QImage) an icon item,
    // anything else an item with neither; identifiers "TitleBarscopeItem<i>".
    void setScopeValues(const QVariantList& values);
    void setActiveScopeIndex(int64_t index);
    // Only when as many images as scope items are given; otherwise nothing changes.
    void setHighlightedIconsForScopeValues(const QList<QImage>& icons);
    // Null images clear.
    void setStatusIcon(const QImage& image);
    void setStatusSpecial(bool special);
    void setStatusOverlayIcon(const QImage& image);

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const QColor& color);
    QColor tintColor() const { return tintColor_; }
    void setTintColor(const QColor& color);
    int64_t backgroundStyle() const { return backgroundStyle_; }
    void setBackgroundStyle(int64_t style) { backgroundStyle_ = style; }

    // These setters only store; callers ask for layout or display. Invalid colours and null
    // images draw nothing.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QColor backgroundAlternativeColor() const { return backgroundAlternativeColor_; }
    void setBackgroundAlternativeColor(const QColor& color) { backgroundAlternativeColor_ = color; }
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }
    QColor borderAlternativeColor() const { return borderAlternativeColor_; }
    void setBorderAlternativeColor(const QColor& color) { borderAlternativeColor_ = color; }
    QColor accessoryLineColor() const { return accessoryLineColor_; }
    void setAccessoryLineColor(const QColor& color) { accessoryLineColor_ = color; }
    QImage backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const QImage& image) { backgroundImage_ = image; }
    double height() const { return height_; }
    void setHeight(double value) { height_ = value; }
    double titleHeight() const { return titleHeight_; }
    void setTitleHeight(double value) { titleHeight_ = value; }
    double top() const { return top_; }
    void setTop(double value) { top_ = value; }
    double bottom() const { return bottom_; }
    void setBottom(double value) { bottom_ = value; }
    double left() const { return left_; }
    void setLeft(double value) { left_ = value; }
    double right() const { return right_; }
    void setRight(double value) { right_ = value; }
    double iconSpacing() const { return iconSpacing_; }
    void setIconSpacing(double value) { iconSpacing_ = value; }
    // Weak: the delegate outlives the bar or clears itself.
    BVMacTitleBarDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacTitleBarDelegate* delegate) { delegate_ = delegate; }

    platform::TextField* titleView() const { return titleView_; }
    BVMacTitleBarStatusIconView* statusIconView() const { return statusIconView_; }
    platform::ImageView* statusOverlayView() const { return statusOverlayView_; }
    platform::TextField* scopeLabelView() const { return scopeLabelView_; }
    BVMacToggleToolbar* scopeToggleToolbar() const { return scopeToggleToolbar_; }
    BVMacCustomFilterButton* filterButton() const { return filterButton_; }
    BVMacLabel* descriptionView() const { return descriptionView_; }

    // The scope switch was pressed.
    void didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index) override;
    void didSelectStatusIcon();
    void filterActionTriggered();

private:
    double centredY(double h) const;
    // The width steps 1 to 5 of the layout leave for the title and description.
    double availableWidth(double width) const;
    double scopeLabelWidth() const;

    platform::TextField* titleView_;
    BVMacTitleBarStatusIconView* statusIconView_;
    platform::ImageView* statusOverlayView_;
    platform::TextField* scopeLabelView_;
    BVMacToggleToolbar* scopeToggleToolbar_;
    BVMacCustomFilterButton* filterButton_;
    BVMacLabel* descriptionView_;

    QColor backgroundColor_;
    QColor backgroundAlternativeColor_;
    QColor borderColor_;
    QColor borderAlternativeColor_;
    QColor accessoryLineColor_;
    QImage backgroundImage_;
    QColor textColor_;
    QColor highlightedTextColor_;
    QColor tintColor_;
    int64_t backgroundStyle_ = 0;
    double height_ = 64;
    double titleHeight_ = 64;
    double top_ = 0;
    double bottom_ = 0;
    double left_ = 0;
    double right_ = 0;
    double iconSpacing_ = 1;
    bool showDescription_ = false;
    BVMacTitleBarDelegate* delegate_ = nullptr;
};
