/*
 * Places the filter button, scope switch and scope label from the right edge inwards, each only
 * when it has content, and gives the title and description what is left beside the status icon.
 * preferredSize goes through the same arithmetic in availableWidth, so the height it reports
 * matches the text width that applyLayout uses. Clicks on the status icon, the scope switch and
 * the filter button end in delegate calls, which are dropped while no delegate is set.
 */
#include "screens/BVMacTitleBar.h"

#include "platform/Font.h"
#include "platform/PrintOperation.h"
#include "screens/StripArt.h"
#include "values/EXLocalizable.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

constexpr double FilterWidth = 80;
constexpr double FilterHeight = 26;
constexpr double FilterSpacing = 24;
constexpr double ScopeSpacing = 7;
constexpr double ScopeLabelHeight = 20;
constexpr double TitleLineHeight = 28;
constexpr double DescriptionSpacing = 7;
// Height offered when the description is measured, large enough that the width and not the height
// limits the text.
constexpr double DescriptionLimit = 100000;

// Printers and recorded pictures are not the screen: no background there. A print operation
// records its views through their own widgets, so its flag is asked too.
bool isDrawingToScreen(const QPainter& painter)
{
    // A painter without a device gives 0, which is neither printer nor picture, so the print
    // operation's flag alone decides then.
    const int type = painter.device() ? painter.device()->devType() : 0;
    return platform::PrintOperation::isDrawingToScreen() && type != QInternal::Printer
        && type != QInternal::Picture;
}

} // namespace

// The border colour is left invalid and the background image null, so a new bar shows its gradient
// but no bottom line or picture until the owner sets them.
BVMacTitleBar::BVMacTitleBar(const QRectF& frame)
    : BVMacLayoutableView(frame)
    , titleView_(createLabelViewMultiline(false))
    , statusIconView_(new BVMacTitleBarStatusIconView())
    , statusOverlayView_(new platform::ImageView())
    , scopeLabelView_(createLabelViewMultiline(false))
    , scopeToggleToolbar_(new BVMacToggleToolbar())
    , filterButton_(new BVMacCustomFilterButton())
    , descriptionView_(new BVMacLabel())
    , backgroundColor_(Qt::lightGray)
    , backgroundAlternativeColor_(Qt::gray)
    , borderAlternativeColor_(Qt::lightGray)
    , textColor_(Qt::black)
    , highlightedTextColor_(Qt::white)
{
    titleView_->setFont(platform::Font::systemFont(22));
    addSubview(titleView_);
    // The lambda holds a bare pointer to the bar, so the icon view must not outlive it.
    statusIconView_->setAction([this] { didSelectStatusIcon(); });
    addSubview(statusIconView_);
    addSubview(statusOverlayView_);
    scopeLabelView_->setFont(platform::Font::systemFont(13));
    addSubview(scopeLabelView_);

    // The tint has to be known before the scope switch gets its colours, because that switch hands
    // its normal title colour only to buttons made later.
    tintColor_ = StripArt::tintDefault();
    const QColor inverted = StripArt::tintInverted();
    scopeToggleToolbar_->setTitleFont(platform::Font::systemFont(13));
    scopeToggleToolbar_->setTitleNormalColor(tintColor_);
    scopeToggleToolbar_->setTitleHighlightedColor(inverted);
    scopeToggleToolbar_->setDelegate(this);
    addSubview(scopeToggleToolbar_);

    filterButton_->setCustomImage(platform::Image::named(QStringLiteral("button")));
    filterButton_->setCustomSelectedImage(platform::Image::named(QStringLiteral("button-pressed")));
    filterButton_->setCustomActiveImage(platform::Image::named(QStringLiteral("button-active")));
    filterButton_->titleLabel()->setFont(platform::Font::systemFont(13));
    filterButton_->setNormalTitleColor(tintColor_);
    filterButton_->setActiveTitleColor(inverted);
    filterButton_->setTitle(EXLocalizable::localize(QStringLiteral("Filter")));
    filterButton_->setTarget(this);
    // Captures nothing and works on the target it is handed; the cast yields null for a null
    // target or one of another class, and the action is then ignored.
    filterButton_->setAction([](QObject* target, QObject*) {
        if (auto* bar = qobject_cast<BVMacTitleBar*>(target))
            bar->filterActionTriggered();
    });
    addSubview(filterButton_);

    descriptionView_->setFont(platform::Font::systemFont(13));
    descriptionView_->setNumberOfLines(3);
    descriptionView_->setHidden(true);
    addSubview(descriptionView_);

    // Going through the setters brings the colours to the child views as well as to the fields.
    // White thereby takes the place of the inverted tint on the scope switch and the filter
    // button.
    setTextColor(Qt::black);
    setHighlightedTextColor(Qt::white);
    setNeedsApplyLayout();
}

platform::TextField* BVMacTitleBar::createLabelViewMultiline(bool multiline)
{
    auto* field = new platform::TextField();
    field->setBordered(false);
    field->setEditable(false);
    field->setDrawsBackground(false);
    field->setTextColor(Qt::black);
    field->setAlignment(platform::TextField::Alignment::Left);
    field->setLineBreakMode(multiline ? platform::TextField::LineBreakMode::WordWrapping
                                      : platform::TextField::LineBreakMode::TruncatingTail);
    field->setStringValue(QString(""));
    return field;
}

double BVMacTitleBar::preferredHeightForWidth(double width, const platform::TextField* field)
{
    // A missing field counts as one without text.
    if (!field || field->stringValue().isEmpty())
        return 0;
    // Rounding up keeps the last line whole: a measured height of 31.25 gives 32.
    return std::ceil(field->boundingSizeOfText(field->stringValue(), width).height());
}

int32_t BVMacTitleBar::flexible() const
{
    // A bar takes the width of its stack, never a share of its spare height.
    return FlexibleWidth;
}

// Centres a height between top_ and titleHeight_, not in the whole frame, so the controls stay
// beside the title when a description makes the bar taller. With top_ 0 and titleHeight_ 64, a
// height of 26 gives y 19; with top_ 10 it gives 10 + 14 = 24.
double BVMacTitleBar::centredY(double h) const
{
    return top_ + std::round((titleHeight_ - top_ - h) / 2);
}

// Shared by availableWidth and applyLayout, so the label is measured and placed with the same
// width.
double BVMacTitleBar::scopeLabelWidth() const
{
    const QString text = scopeLabelView_->stringValue();
    if (text.isEmpty())
        return 0;
    // The natural width of one line, with the two points of padding on each side of a cell.
    return std::ceil(scopeLabelView_->boundingSizeOfText(text, 1e7).width()) + 4;
}

// Has to subtract the same widths and gaps as applyLayout, or the description would be measured at
// a width it does not get. With default margins, width 600, a filter list, two scope items and an
// icon 32 wide: 600 - 104 = 496, less 118 + 7 gives 371, less 32 + 1 gives 338.
double BVMacTitleBar::availableWidth(double width) const
{
    double right = width - right_;
    if (filterButton_->choiceList())
        right -= FilterWidth + FilterSpacing;
    const double scopes = scopeToggleToolbar_->preferredSize().width();
    if (scopes > 0)
        right -= scopes + ScopeSpacing;
    if (!scopeLabelView_->stringValue().isEmpty())
        right -= scopeLabelWidth() + ScopeSpacing;
    double available = right - left_;
    if (statusIconView_->hasImage())
        available -= statusIconView_->imageSize().width() + iconSpacing_;
    return available;
}

QSizeF BVMacTitleBar::preferredSize() const
{
    if (!showDescription_)
        return QSizeF(0, height_);
    // The width comes from the current frame, so the reported height holds only for that width and
    // has to be asked for again after a resize.
    const double width = availableWidth(frame().width());
    const double description =
        descriptionView_->preferredSizeThatFits(QSizeF(width, DescriptionLimit)).height();
    // With the default titleHeight_ of 64 and a description 34 high this is 64 + 7 + 34 = 105. The
    // layout puts that description at y 53, so 18 points stay free below it, as many as above the
    // title line.
    return QSizeF(0, titleHeight_ + DescriptionSpacing + description);
}

void BVMacTitleBar::applyLayout()
{
    double right = frame().width() - right_;

    if (filterButton_->choiceList()) {
        filterButton_->setFrame(
            QRectF(right - FilterWidth, centredY(FilterHeight), FilterWidth, FilterHeight));
        filterButton_->setHidden(false);
        // The gap is taken off even when neither scope switch nor label follows, so the title
        // keeps its distance from the button.
        right -= FilterWidth + FilterSpacing;
    } else {
        filterButton_->setHidden(true);
    }

    const QSizeF scopes = scopeToggleToolbar_->preferredSize();
    // The switch's width is its button count times 59, so 0 means that it has no buttons.
    if (scopes.width() > 0) {
        right -= scopes.width();
        scopeToggleToolbar_->setFrame(
            QRectF(right, centredY(scopes.height()), scopes.width(), scopes.height()));
        scopeToggleToolbar_->setHidden(false);
        right -= ScopeSpacing;
    } else {
        scopeToggleToolbar_->setHidden(true);
    }

    if (!scopeLabelView_->stringValue().isEmpty()) {
        const double width = scopeLabelWidth();
        right -= width;
        scopeLabelView_->setFrame(
            QRectF(right, centredY(ScopeLabelHeight), width, ScopeLabelHeight));
        scopeLabelView_->setHidden(false);
        right -= ScopeSpacing;
    } else {
        scopeLabelView_->setHidden(true);
    }

    double x = left_;
    double available = right - left_;
    if (statusIconView_->hasImage()) {
        const QSizeF icon = statusIconView_->imageSize();
        const double iconY = centredY(icon.height());
        statusIconView_->setFrame(QRectF(x, iconY, icon.width(), icon.height()));
        statusIconView_->setHidden(false);
        // The overlay is centred on the icon and is therefore hidden whenever the icon is missing,
        // even if it has an image itself. A 16 point overlay on a 32 point icon is shifted by 8
        // both ways; a larger one gets a negative shift and sticks out evenly.
        if (statusOverlayView_->hasImage()) {
            const QSizeF overlay = statusOverlayView_->imageSize();
            statusOverlayView_->setFrame(
                QRectF(x + std::round((icon.width() - overlay.width()) / 2),
                       iconY + std::round((icon.height() - overlay.height()) / 2),
                       overlay.width(), overlay.height()));
            statusOverlayView_->setHidden(false);
        } else {
            statusOverlayView_->setHidden(true);
        }
        x += icon.width() + iconSpacing_;
        available -= icon.width() + iconSpacing_;
    } else {
        statusIconView_->setHidden(true);
        statusOverlayView_->setHidden(true);
    }

    const double titleY = centredY(TitleLineHeight);
    titleView_->setFrame(QRectF(x, titleY, available, TitleLineHeight));

    if (showDescription_) {
        // Measured at the width the title gets, which is the value availableWidth returns for this
        // frame.
        const double height =
            descriptionView_->preferredSizeThatFits(QSizeF(available, DescriptionLimit)).height();
        descriptionView_->setFrame(
            QRectF(x, titleY + TitleLineHeight + DescriptionSpacing, available, height));
        descriptionView_->setHidden(false);
    } else {
        descriptionView_->setHidden(true);
    }
}

void BVMacTitleBar::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF area(QPointF(0, 0), frame().size());
    const bool screen = isDrawingToScreen(painter);
    if (screen && backgroundColor_.isValid()) {
        if (backgroundAlternativeColor_.isValid()) {
            // Angle 270: the alternative colour at the top down to the background colour.
            QLinearGradient gradient(area.topLeft(), area.bottomLeft());
            gradient.setColorAt(0, backgroundAlternativeColor_);
            gradient.setColorAt(1, backgroundColor_);
            painter.fillRect(area, gradient);
        } else {
            painter.fillRect(area, backgroundColor_);
        }
    }
    // Drawn outside the screen test, so the bottom line also appears on paper and in recorded
    // pictures, unlike the background and the image.
    if (borderColor_.isValid())
        painter.fillRect(QRectF(0, area.height() - 1, area.width(), 1), borderColor_);
    if (screen) {
        // Painted last, over background and line, at its own size from the top left corner; it is
        // not stretched to the bar.
        const platform::Image image(backgroundImage_);
        image.drawInRect(painter, QRectF(QPointF(0, 0), image.size()));
    }
}

void BVMacTitleBar::setTitle(const QString& title)
{
    // No layout is needed: the title's frame does not depend on its text, and a long title is
    // truncated at the tail.
    titleView_->setStringValue(title);
}

void BVMacTitleBar::setSubTitle(const QString& text)
{
    descriptionView_->setStringValue(text);
    // Unlike the title, the description's text decides its height and with it the bar's preferred
    // height.
    setNeedsApplyLayout();
}

void BVMacTitleBar::setShowDescription(bool flag)
{
    showDescription_ = flag;
    descriptionView_->setHidden(!flag);
    setNeedsApplyLayout();
}

void BVMacTitleBar::setScopeLabel(const QString& text)
{
    // The text's width decides how much room the title keeps, but no layout is requested here; the
    // new width counts from the next one.
    scopeLabelView_->setStringValue(text);
}

void BVMacTitleBar::setScopeValues(const QVariantList& values)
{
    // Clearing the switch also forgets its active button, so the first button made for the new
    // values comes up switched on. Call setActiveScopeIndex and setHighlightedIconsForScopeValues
    // after this, not before.
    scopeToggleToolbar_->removeAllItems();
    for (qsizetype i = 0; i < values.size(); ++i) {
        auto item = std::make_shared<BVMacContextToolbarItem>(
            i, QStringLiteral("TitleBarscopeItem%1").arg(i));
        const QVariant& value = values.at(i);
        // A value of another type still adds its blank item, so item positions keep matching
        // positions in the list.
        if (value.typeId() == QMetaType::QString)
            item->setTitle(value.toString());
        else if (value.typeId() == QMetaType::QImage)
            item->setIcon(value.value<QImage>());
        scopeToggleToolbar_->addItem(item);
    }
}

void BVMacTitleBar::setActiveScopeIndex(int64_t index)
{
    scopeToggleToolbar_->setActiveItemIndex(index);
}

void BVMacTitleBar::setHighlightedIconsForScopeValues(const QList<QImage>& icons)
{
    // An empty list is ignored too, so it cannot be used to remove highlighted icons set earlier.
    if (icons.isEmpty() || icons.size() != scopeToggleToolbar_->countItems())
        return;
    for (qsizetype i = 0; i < icons.size(); ++i)
        scopeToggleToolbar_->setHighlightedIcon(icons.at(i), i);
}

void BVMacTitleBar::setStatusIcon(const QImage& image)
{
    // The icon's size shifts the title and description, which happens at the next layout; none is
    // requested here.
    statusIconView_->setImage(platform::Image(image));
}

void BVMacTitleBar::setStatusSpecial(bool special)
{
    statusIconView_->setSpecial(special);
}

void BVMacTitleBar::setStatusOverlayIcon(const QImage& image)
{
    statusOverlayView_->setImage(platform::Image(image));
}

// Covers the plain labels only; the scope switch and filter button take their title colours from
// the tint and the highlighted colour.
void BVMacTitleBar::setTextColor(const QColor& color)
{
    textColor_ = color;
    titleView_->setTextColor(color);
    scopeLabelView_->setTextColor(color);
    descriptionView_->setTextColor(color);
}

void BVMacTitleBar::setHighlightedTextColor(const QColor& color)
{
    highlightedTextColor_ = color;
    scopeToggleToolbar_->setTitleHighlightedColor(color);
    filterButton_->setActiveTitleColor(color);
}

void BVMacTitleBar::setTintColor(const QColor& color)
{
    tintColor_ = color;
    filterButton_->setNormalTitleColor(color);
    // Scope buttons that already exist keep their old normal colour, so set the tint before
    // setScopeValues.
    scopeToggleToolbar_->setTitleNormalColor(color);
}

void BVMacTitleBar::didSelectItemWithIndex(BVMacContextToolbar*, int64_t index)
{
    // The switch has already made the pressed button active when this runs, so a delegate that
    // queries it sees the new choice.
    if (delegate_)
        delegate_->didSelectScope(this, index);
}

void BVMacTitleBar::didSelectStatusIcon()
{
    if (delegate_)
        delegate_->titleBarDidSelectStatusIcon(this);
}

void BVMacTitleBar::filterActionTriggered()
{
    // The bar keeps no copy of the choice; the path is read from the button at the moment the
    // action fires.
    if (delegate_)
        delegate_->didSelectFilterItemAtIndexPath(this, filterButton_->choiceIndexPath());
}
