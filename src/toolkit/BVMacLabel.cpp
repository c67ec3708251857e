// Measuring is done in the label's own font and line-break mode, as it draws; ceilings are
// taken in single precision, so that heights match those the rest of the toolkit computes.
#include "toolkit/BVMacLabel.h"

#include "platform/StandardColors.h"

#include <cmath>

namespace {

constexpr double UnboundedExtent = 10000000.0;

double ceilSingle(double value)
{
    return double(std::ceil(float(value)));
}

} // namespace

BVMacLabel::BVMacLabel(const QRectF& frame)
    : platform::TextField(frame)
{
    setDrawsBackground(false);
    setBordered(false);
    setBackgroundColor(platform::StandardColors::clear());
    setTextColor(platform::StandardColors::black());
    setEditable(false);
    setAlignment(Alignment::Left);
    setLineBreakMode(LineBreakMode::WordWrapping);
}

int32_t BVMacLabel::flexible() const
{
    return Fixed;
}

QSizeF BVMacLabel::preferredSize() const
{
    return preferredSizeThatFits(QSizeF(UnboundedExtent, UnboundedExtent));
}

QSizeF BVMacLabel::preferredSizeThatFits(const QSizeF& size) const
{
    const double width = size.width();
    const double border = isBordered() ? 4 : 0;
    const QSizeF text = boundingSizeOfText(stringValue(), width - 4);
    if (!wraps())
        return QSizeF(ceilSingle(text.width() + border), ceilSingle(text.height() + border));
    double height = text.height();
    if (numberOfLines_ > 0)
        height = std::min(height,
                          double(numberOfLines_) * preferredLineSizeThatFits(size).height());
    return QSizeF(width, ceilSingle(height + border));
}

QSizeF BVMacLabel::preferredLineSizeThatFits(const QSizeF& size) const
{
    const QString text = stringValue();
    // The first character, kept whole when it is a surrogate pair.
    const qsizetype length = !text.isEmpty() && text.at(0).isHighSurrogate() ? 2 : 1;
    const QSizeF first = boundingSizeOfText(text.left(length), size.width() - 4);
    const double border = isBordered() ? 4 : 0;
    const double width = wraps() ? size.width() : ceilSingle(first.width() + border);
    return QSizeF(width, ceilSingle(first.height()));
}
