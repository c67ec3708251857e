// Links in the interface's text fields: addresses in a note show as blue underlined links, a
// click on one opens it and a click beside it edits; only web and e-mail links are offered.
#include "gui/MouseEvents.h"

#include "platform/DesktopServices.h"
#include "platform/Window.h"
#include "toolkit/BVMacTextField.h"

#include <gtest/gtest.h>

namespace {

struct Note {
    Note()
    {
        field = new BVMacTextField(QRectF(10, 10, 280, 40));
        window.contentView()->addSubview(field);
        field->setWraps(true);
        field->setAutoDetectLinks1(true);
        platform::setUrlOpenerForTesting([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    ~Note() { platform::setUrlOpenerForTesting({}); }

    // The number of clearly blue pixels drawn by the field.
    int bluePixels() const
    {
        const QImage image = field->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.blue() > 180 && c.red() < 100 && c.green() < 100;
            }
        return count;
    }
    // A point on the middle of character `index` of the first line.
    QPointF pointOnCharacter(int index) const
    {
        const QFontMetricsF metrics(field->font());
        const QString text = field->stringValue();
        return field->textRect().topLeft()
            + QPointF(metrics.horizontalAdvance(text.left(index))
                          + metrics.horizontalAdvance(text.at(index)) / 2,
                      metrics.height() / 2);
    }

    platform::Window window {QSizeF(300, 60)};
    BVMacTextField* field;
    QStringList opened;
};

} // namespace

TEST(TextFieldLinks, AddressesShowAsLinksOnlyWhileDetectionIsOn)
{
    struct Case {
        const char* text;
        bool linked;
    };
    const Case cases[] = {
        {"see http://example.com now", true},
        {"mail anna@example.org", true},
        {"javascript://alert(1) and file:///etc/passwd", false},
        {"no address here", false},
    };
    for (const Case& c : cases) {
        Note note;
        note.field->setStringValue(QString::fromUtf8(c.text));
        EXPECT_EQ(note.bluePixels() > 20, c.linked) << c.text;
        note.field->setAutoDetectLinks1(false);
        EXPECT_EQ(note.bluePixels(), 0) << c.text;
        EXPECT_EQ(note.field->stringValue(), QString::fromUtf8(c.text));
    }
}

TEST(TextFieldLinks, AClickOnALinkOpensItAndABesideItEdits)
{
    Note note;
    note.field->setStringValue("see http://example.com now");
    EXPECT_EQ(note.field->linkAtPoint(note.pointOnCharacter(8)), "http://example.com");
    EXPECT_EQ(note.field->linkAtPoint(note.pointOnCharacter(1)), QString());

    sendClick(note.field, note.pointOnCharacter(8), 1000);
    EXPECT_EQ(note.opened, QStringList {"http://example.com"});
    EXPECT_EQ(note.field->currentEditor(), nullptr);

    sendClick(note.field, note.pointOnCharacter(1), 2000);
    EXPECT_EQ(note.opened.size(), 1);
    ASSERT_NE(note.field->currentEditor(), nullptr);
    // While editing the text is plain: nothing is a link.
    EXPECT_EQ(note.field->linkAtPoint(note.pointOnCharacter(8)), QString());
}
