// BVMacSearchBar: the "find in the active list" strip above a task list: an optional icon, a
// caption, a search field with a category menu and a Done button. It reports every search text,
// category choice and the end of the search to its delegate, which does the filtering.
#pragma once

#include "platform/ImageView.h"
#include "platform/SearchField.h"
#include "platform/TextField.h"
#include "platform/View.h"
#include "screens/BVMacSearchBarDelegate.h"
#include "toolkit/BVMacCustomButton.h"
#include "toolkit/BVMacLayoutable.h"

#include <QColor>
#include <QMenu>
#include <QStringList>

#include <memory>
#include <optional>

class BVMacSearchBar : public platform::View, public BVMacLayoutable {
    Q_OBJECT

public:
    // Background (245, 246, 247) with white as the alternative, border (245, 246, 247), the
    // default caption, height 40, no delegate. The caption, field, button and menu are made the
    // first time any of them is asked for (or by buildContent): a bar kept at height 0 until a
    // person searches need not make them before a window's first picture.
    explicit BVMacSearchBar(const QRectF& frame = QRectF());
    ~BVMacSearchBar() override;

    bool isFlipped() const { return true; }
    // (0, height).
    QSizeF preferredSize() const override;
    int32_t flexible() const override;

    // Makes the caption, field, button and menu now, with the texts and categories set so far.
    void buildContent();
    bool isContentBuilt() const { return searchField_ != nullptr; }

    // The category menu of the search field: one item per string, its tag the string's index.
    void setCategories(const QStringList& categories);
    QMenu* categoryMenu() const { return content()->categoryMenu_.get(); }
    // The caption, the field's placeholder and the button's title; kept until the parts exist.
    void setCaption(const QString& caption);
    void setPlaceholder(const QString& placeholder);
    void setDoneTitle(const QString& title);

    // The overview shows the bar: the field takes the keyboard and the list is filtered again
    // by the text still in it.
    void didAppear();
    // The overview hides the bar: the list shows everything (a cleared search is reported)
    // while the field keeps its text for the next time.
    void didDisappear();

    // The height of the label's text at width - 4, whole points rounded up.
    static double preferredHeightForWidth(double width, const platform::TextField* label);

    void setFrameSize(const QSizeF& size) override;
    void layoutSubviews();
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // Actions of the field, the category menu and the Done button.
    void searchFieldActionTriggered();
    void searchFieldCategoryTriggered(int64_t tag);
    void doneButtonPressed();
    // The field's commands: cancel (Escape) acts as Done and is consumed; others are not.
    bool doCommandBySelector(const QString& command);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QColor backgroundAlternativeColor() const { return backgroundAlternativeColor_; }
    void setBackgroundAlternativeColor(const QColor& color) { backgroundAlternativeColor_ = color; }
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }
    platform::ImageView* iconView() const { return content()->iconView_; }
    platform::TextField* titleLabel() const { return content()->titleLabel_; }
    platform::SearchField* searchField() const { return content()->searchField_; }
    BVMacCustomButton* doneButton() const { return content()->doneButton_; }
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    // Weak: the delegate outlives the bar or clears itself.
    BVMacSearchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacSearchBarDelegate* delegate) { delegate_ = delegate; }

private:
    // This bar with its parts made.
    BVMacSearchBar* content() const;

    QColor backgroundColor_;
    QColor backgroundAlternativeColor_;
    QColor borderColor_;
    platform::ImageView* iconView_ = nullptr;
    platform::TextField* titleLabel_ = nullptr;
    platform::SearchField* searchField_ = nullptr;
    BVMacCustomButton* doneButton_ = nullptr;
    std::unique_ptr<QMenu> categoryMenu_;
    // What the parts take when they are made.
    QString caption_;
    QString placeholder_;
    QString doneTitle_;
    std::optional<QStringList> categories_;
    double height_ = 40;
    BVMacSearchBarDelegate* delegate_ = nullptr;
};
