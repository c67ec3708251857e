// The SVG module: Qt's SVG renderer behind platform::SvgDrawing, opened when the first drawing
// is loaded (see Modules).
#include "platform/SvgDrawing.h"

#include <QSvgRenderer>

#include <memory>

namespace {

class Drawing final : public platform::SvgDrawing {
public:
    explicit Drawing(const QString& path)
        : renderer_(path)
    {
    }
    bool isValid() const { return renderer_.isValid(); }
    QSizeF defaultSize() const override { return renderer_.defaultSize(); }
    void render(QPainter& painter, const QRectF& bounds) override
    {
        renderer_.render(&painter, bounds);
    }

private:
    QSvgRenderer renderer_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) platform::SvgDrawing*
brivantaOpenSvgDrawing(const QString& path)
{
    auto drawing = std::make_unique<Drawing>(path);
    return drawing->isValid() ? drawing.release() : nullptr;
}
