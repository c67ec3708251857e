// EXStyle: the colours and font of a named style, looked up by name in the default collection.
#pragma once

#include "toolkit/UIColor.h"
#include "toolkit/UIFont.h"

#include <QString>

#include <memory>
#include <optional>

class EXStyle {
public:
    // Every colour and the font absent.
    explicit EXStyle(const QString& name = QString()) : name_(name) {}

    // The style of that name in the default collection; null when none is installed or it has
    // no such style.
    static std::shared_ptr<EXStyle> styleNamed(const QString& name);

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }
    const std::optional<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color) { tintColor_ = std::move(color); }
    const std::optional<UIColor>& color() const { return color_; }
    void setColor(std::optional<UIColor> color) { color_ = std::move(color); }
    const std::optional<UIColor>& highlightedColor() const { return highlightedColor_; }
    void setHighlightedColor(std::optional<UIColor> color) { highlightedColor_ = std::move(color); }
    const std::optional<UIFont>& font() const { return font_; }
    void setFont(std::optional<UIFont> font) { font_ = std::move(font); }

private:
    QString name_;
    std::optional<UIColor> backgroundColor_;
    std::optional<UIColor> tintColor_;
    std::optional<UIColor> color_;
    std::optional<UIColor> highlightedColor_;
    std::optional<UIFont> font_;
};
