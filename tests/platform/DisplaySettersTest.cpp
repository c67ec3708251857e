// Setters of what a control shows ask for a redraw only when the value changes: a setter called
// with the value it has (every layout pass, every model refresh, or a paint) must cost nothing,
// or an idle window keeps repainting.
#include "platform/Button.h"
#include "platform/CheckBox.h"
#include "platform/DisplayRequests.h"
#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/TextField.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct SetterCase {
    const char* what;
    std::function<void()> setSame;
    std::function<void()> setOther;
};

// Each setter, called with the value the control already has, asks for no redraw; with another
// value, for one.
void expectRedrawOnlyOnChange(const std::vector<SetterCase>& cases)
{
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t before = platform::displayRequests();
        c.setSame();
        EXPECT_EQ(platform::displayRequests(), before);
        before = platform::displayRequests();
        c.setOther();
        EXPECT_GT(platform::displayRequests(), before);
    }
}

} // namespace

TEST(DisplaySetters, TextFieldRedrawsOnlyForAChange)
{
    platform::TextField field(QRectF(0, 0, 120, 22));
    field.setStringValue(QStringLiteral("Pay the rent"));
    field.setTextColor(QColor(57, 56, 56));
    field.setFont(platform::Font::systemFont(13));
    field.setBackgroundColor(Qt::white);
    field.setPlaceholderString(QStringLiteral("Title"));
    expectRedrawOnlyOnChange({
        {"text", [&] { field.setStringValue(QStringLiteral("Pay the rent")); },
         [&] { field.setStringValue(QString(QLatin1String(""))); }},
        // No text is the empty text.
        {"no text", [&] { field.setStringValue(QString()); },
         [&] { field.setStringValue(QStringLiteral("x")); }},
        {"text colour", [&] { field.setTextColor(QColor(57, 56, 56)); },
         [&] { field.setTextColor(Qt::white); }},
        {"font", [&] { field.setFont(platform::Font::systemFont(13)); },
         [&] { field.setFont(platform::Font::systemFont(11)); }},
        {"background colour", [&] { field.setBackgroundColor(Qt::white); },
         [&] { field.setBackgroundColor(Qt::black); }},
        {"placeholder", [&] { field.setPlaceholderString(QStringLiteral("Title")); },
         [&] { field.setPlaceholderString(QStringLiteral("Notes")); }},
    });
}

TEST(DisplaySetters, ButtonsAndImagesRedrawOnlyForAChange)
{
    platform::Button button(QRectF(0, 0, 80, 24));
    platform::ImageView imageView(QRectF(0, 0, 32, 32));
    platform::CheckBox box(QRectF(0, 0, 80, 18));
    const platform::Image agenda = platform::Image::named(QStringLiteral("agenda"));
    ASSERT_FALSE(agenda.isNull());
    button.setTitle(QStringLiteral("Done"));
    button.setImage(agenda);
    imageView.setImage(agenda);
    box.setState(1);
    expectRedrawOnlyOnChange({
        {"button title", [&] { button.setTitle(QStringLiteral("Done")); },
         [&] { button.setTitle(QStringLiteral("All")); }},
        // The same picture, named again, is the same image.
        {"button image", [&] { button.setImage(platform::Image::named("agenda")); },
         [&] { button.setImage(platform::Image::named("app")); }},
        {"highlight", [&] { button.setHighlighted(false); },
         [&] { button.setHighlighted(true); }},
        {"image view", [&] { imageView.setImage(platform::Image::named("agenda")); },
         [&] { imageView.setImage(agenda.tinted(Qt::red)); }},
        // Any state but 0 is on.
        {"check box state", [&] { box.setState(2); }, [&] { box.setState(0); }},
    });
}

TEST(DisplaySetters, DrawingAControlAsksForNoFurtherDrawing)
{
    platform::TextField field(QRectF(0, 0, 120, 22));
    field.setStringValue(QStringLiteral("Pay the rent"));
    platform::Button button(QRectF(0, 0, 80, 24));
    button.setTitle(QStringLiteral("Done"));
    const int64_t before = platform::displayRequestsWhileDrawing();
    field.grab();
    button.grab();
    EXPECT_EQ(platform::displayRequestsWhileDrawing(), before);
}
