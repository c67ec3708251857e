// UIFont: an interface font as shared code names it, a copyable wrapper around the platform
// font (QFont).
#pragma once

#include "platform/Font.h"

#include <QFont>

class UIFont {
public:
    // The system font at its default size.
    UIFont() : font_(platform::Font::systemFont(13)) {}
    explicit UIFont(const QFont& font) : font_(font) {}

    // The wrapped font.
    const QFont& NSFont() const { return font_; }

private:
    QFont font_;
};
