/*
 * A bar with an icon, a caption, a search field with a category menu and a Done button, which
 * reports what the user does to a delegate. The subviews are built on first need; captions, titles
 * and categories set earlier wait in members and are handed over then. Typing, choosing a
 * category, appearing and disappearing all lead to searchFieldActionTriggered, which tells the
 * delegate either the text or that the search was cleared. Without a delegate, these events are
 * dropped.
 */
#include "screens/BVMacSearchBar.h"

#include "platform/Font.h"
#include "platform/KeyComposing.h"
#include "screens/StripArt.h"
#include "toolkit/BVMacPaintWatch.h"
#include "values/EXLocalizable.h"

#include <QAction>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

double centred(double available, double height)
{
    // Rounded so that parts sit on whole coordinates: a height of 25 in 40 gives 7.5, which
    // becomes 8.
    return std::round((available - height) / 2);
}

} // namespace

BVMacSearchBar::BVMacSearchBar(const QRectF& frame)
    : platform::View(frame)
    , backgroundColor_(245, 246, 247)
    , backgroundAlternativeColor_(255, 255, 255)
    , borderColor_(245, 246, 247)
    , caption_(EXLocalizable::localize(QStringLiteral("SearchBarCaption")))
    , placeholder_(EXLocalizable::localize(QStringLiteral("SearchBarPlaceholder")))
    , doneTitle_(EXLocalizable::localize(QStringLiteral("Done")))
{
}

BVMacSearchBar::~BVMacSearchBar()
{
    // The field refers to the menu; it goes first.
    if (searchField_)
        searchField_->setSearchMenuTemplate(nullptr);
}

BVMacSearchBar* BVMacSearchBar::content() const
{
    // The parts are made on the first question about them; the bar's own state is unchanged.
    auto* self = const_cast<BVMacSearchBar*>(this);
    self->buildContent();
    return self;
}

void BVMacSearchBar::buildContent()
{
    // The search field marks the content as built, so repeated calls cost nothing and never add
    // the subviews twice.
    if (searchField_)
        return;
    iconView_ = new platform::ImageView();
    titleLabel_ = new platform::TextField();
    searchField_ = new platform::SearchField();
    doneButton_ = new BVMacCustomButton();
    categoryMenu_ = std::make_unique<QMenu>();

    addSubview(iconView_);

    titleLabel_->setFont(platform::Font::boldSystemFont(11));
    titleLabel_->setDrawsBackground(false);
    titleLabel_->setBordered(false);
    titleLabel_->setTextColor(Qt::black);
    titleLabel_->setEditable(false);
    titleLabel_->setAlignment(platform::TextField::Alignment::Left);
    titleLabel_->setLineBreakMode(platform::TextField::LineBreakMode::WordWrapping);
    titleLabel_->setStringValue(caption_);
    addSubview(titleLabel_);

    searchField_->setPlaceholderString(placeholder_);
    searchField_->setMaximumRecents(10);
    searchField_->setAction([this] { searchFieldActionTriggered(); });
    searchField_->setCommandHandler(
        [this](const QString& command) { return doCommandBySelector(command); });
    searchField_->setSearchMenuTemplate(categoryMenu_.get());
    addSubview(searchField_);

    doneButton_->setTitle(doneTitle_);
    doneButton_->titleLabel()->setFont(platform::Font::systemFont(11));
    doneButton_->setCustomImage(platform::Image::named(QStringLiteral("button")));
    doneButton_->setCustomSelectedImage(platform::Image::named(QStringLiteral("button-pressed")));
    doneButton_->setTarget(this);
    doneButton_->setAction([](QObject* target, QObject*) {
        if (auto* bar = qobject_cast<BVMacSearchBar*>(target))
            bar->doneButtonPressed();
    });
    addSubview(doneButton_);

    // The menu exists by now, so this call fills it instead of storing the list again. The
    // exchange also empties the waiting member.
    if (categories_)
        setCategories(*std::exchange(categories_, std::nullopt));
    // Any resize before this point was skipped by layoutSubviews for lack of parts, so the current
    // size is applied now.
    layoutSubviews();
}

QSizeF BVMacSearchBar::preferredSize() const
{
    return QSizeF(0, height_);
}

int32_t BVMacSearchBar::flexible() const
{
    // A bar takes the width of its stack, never a share of its spare height.
    return FlexibleWidth;
}

void BVMacSearchBar::setCategories(const QStringList& categories)
{
    // Before the parts exist, only the latest list is remembered.
    if (!categoryMenu_) {
        categories_ = categories;
        return;
    }
    // The old entries go first, so a new list replaces the menu's content instead of extending it.
    categoryMenu_->clear();
    categoryMenu_->setTitle(QStringLiteral("Search Menu"));
    for (qsizetype i = 0; i < categories.size(); ++i) {
        QAction* action = categoryMenu_->addAction(categories.at(i));
        action->setData(QVariant::fromValue<qlonglong>(i));
        connect(action, &QAction::triggered, this, [this, i] { searchFieldCategoryTriggered(i); });
    }
}

void BVMacSearchBar::setCaption(const QString& caption)
{
    // The member only carries the text until the label exists; afterwards the label holds it and
    // the member is no longer updated.
    if (titleLabel_)
        titleLabel_->setStringValue(caption);
    else
        caption_ = caption;
}

void BVMacSearchBar::setPlaceholder(const QString& placeholder)
{
    if (searchField_)
        searchField_->setPlaceholderString(placeholder);
    else
        placeholder_ = placeholder;
}

void BVMacSearchBar::setDoneTitle(const QString& title)
{
    if (doneButton_)
        doneButton_->setTitle(title);
    else
        doneTitle_ = title;
}

void BVMacSearchBar::didAppear()
{
    buildContent();
    searchField_->focusEntry();
    // Text left in the field from the last time is searched again at once; an empty field reports
    // a cleared search.
    searchFieldActionTriggered();
    // The first key typed then finds the keyboard's compose table read.
    BVMacPaintWatch::afterNextPaint(this, [] { platform::readyKeyComposing(); });
}

void BVMacSearchBar::didDisappear()
{
    buildContent();
    // The field is emptied only for the moment of the report, so the delegate hears a cleared
    // search while the user's text is put back for the next didAppear.
    const QString kept = searchField_->stringValue();
    searchField_->setStringValue(QString());
    searchFieldActionTriggered();
    searchField_->setStringValue(kept);
}

double BVMacSearchBar::preferredHeightForWidth(double width, const platform::TextField* label)
{
    if (!label || label->stringValue().isEmpty())
        return 0;
    // The text wraps in 4 less than the given width, and the height is rounded up so that the last
    // line is not cut by a fraction.
    return std::ceil(label->boundingSizeOfText(label->stringValue(), width - 4).height());
}

void BVMacSearchBar::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    layoutSubviews();
}

void BVMacSearchBar::layoutSubviews()
{
    if (!searchField_)
        return;
    const double width = frame().width();
    const double height = frame().height();
    // Placed from the right edge. At width 600 the button covers 510 to 590 and the field 340 to
    // 500, leaving 10 between them.
    doneButton_->setFrame(QRectF(width - 90, centred(height, 25), 80, 25));
    searchField_->setFrame(QRectF(width - 260, centred(height, 23), 160, 23));
    // Width left for the caption, which ends where the field starts. At width 600 it runs from 10
    // to 340; an icon 16 wide takes 20 of it, so the caption starts at 30 and still ends at 340.
    double right = width - 270;
    double x = 10;
    const bool hasIcon = iconView_->hasImage();
    if (hasIcon) {
        const QSizeF size = iconView_->imageSize();
        right -= size.width() + 4;
        iconView_->setFrame(QRectF(10, centred(height, size.height()), size.width(),
                                   size.height()));
        x = size.width() + 14;
    }
    iconView_->setHidden(!hasIcon);
    const double captionHeight = preferredHeightForWidth(right, titleLabel_);
    titleLabel_->setFrame(QRectF(x, centred(height, captionHeight), right, captionHeight));
}

void BVMacSearchBar::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF area(QPointF(0, 0), frame().size());
    // An invalid background colour leaves the bar unfilled even if the alternative is valid; with
    // only the alternative invalid, the fill is one flat colour.
    if (backgroundColor_.isValid()) {
        if (backgroundAlternativeColor_.isValid()) {
            // Angle 270: from the background colour at the top to the alternative at the bottom.
            QLinearGradient gradient(area.topLeft(), area.bottomLeft());
            gradient.setColorAt(0, backgroundColor_);
            gradient.setColorAt(1, backgroundAlternativeColor_);
            painter.fillRect(area, gradient);
        } else {
            painter.fillRect(area, backgroundColor_);
        }
    }
    if (borderColor_.isValid())
        painter.fillRect(QRectF(0, area.height() - 1, area.width(), 1), borderColor_);
}

void BVMacSearchBar::searchFieldActionTriggered()
{
    if (!delegate_)
        return;
    buildContent();
    const QString text = searchField_->stringValue();
    // Empty text is never sent as a search string; it has its own callback.
    if (text.isEmpty())
        delegate_->searchBarDidClearSearch(this);
    else
        delegate_->didSearchForString(this, text);
}

void BVMacSearchBar::searchFieldCategoryTriggered(int64_t tag)
{
    // The category is reported before the search runs again, so the delegate can apply the new
    // choice to the same text.
    if (delegate_)
        delegate_->didSelectCategoryAtIndex(this, tag);
    searchFieldActionTriggered();
}

void BVMacSearchBar::doneButtonPressed()
{
    if (delegate_)
        delegate_->searchBarDidPressDoneButton(this);
}

bool BVMacSearchBar::doCommandBySelector(const QString& command)
{
    // The field's cancel command acts like the Done button, and true marks it as handled. Other
    // commands return false and are left to the field.
    if (command == QLatin1String(platform::SearchField::CancelCommand)) {
        doneButtonPressed();
        return true;
    }
    return false;
}
