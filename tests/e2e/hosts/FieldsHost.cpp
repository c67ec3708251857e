// Host program of the fields journey: a task's title and notes fields (the notes with a link),
// its category icon and its project line in a real window. It prints what their owner hears
// ("heard ..."), and the probe lines the test drives it by.
#include "detail/BVMacImageChoiceView.h"
#include "e2e/HostProbe.h"
#include "platform/DesktopServices.h"
#include "platform/Window.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"
#include "values/EXChoiceList.h"

#include <QApplication>
#include <QFontMetricsF>

namespace {

// Prints a line for each focus change, edit, pick, navigation and link opening in a small window
// of task fields. One Owner is the target of every control and also the delegate of the two text
// fields and the project field, so their callbacks end in HostProbe::heard. It keeps no state:
// what it prints is read from the sender during the call. After the first paint main reports the
// points to click, then "ready", and everything later runs from the event loop.
class Owner : public QObject, public BVMacTextFieldDelegate, public BVMacTextChoiceFieldDelegate {
public:
    void textFieldDidBecomeFirstResponder(platform::TextField* field, uint64_t flags) override
    {
        HostProbe::heard(QStringLiteral("focus %1 %2").arg(field->objectName()).arg(flags));
    }
    void textChoiceFieldDidSelectNavigation(BVMacTextChoiceField* field) override
    {
        HostProbe::heard(QStringLiteral("navigate ") + field->stringValue());
    }
    void reported(QObject* sender)
    {
        // The cast is unchecked. It holds because only textField() installs this action, and
        // always on a BVMacTextField.
        auto* field = static_cast<BVMacTextField*>(sender);
        HostProbe::heard(
            QStringLiteral("report %1 %2").arg(field->objectName(), field->stringValue()));
    }
    void projectPicked(QObject* sender)
    {
        HostProbe::heard(QStringLiteral("project ")
                         + static_cast<BVMacTextChoiceField*>(sender)->stringValue());
    }
    void categoryPicked(QObject* sender)
    {
        // The index is printed, not the title: picking Work gives "category 1".
        HostProbe::heard(QStringLiteral("category %1")
                             .arg(static_cast<BVMacImageChoiceView*>(sender)->choiceIndex()));
    }
};

// Draws a filled circle on a transparent square, used as a category icon.
std::shared_ptr<BVMacImage> dot(const QColor& colour)
{
    QImage bitmap(14, 14, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, so without the fill the corners around the circle
    // would show garbage.
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // From 1 to 13 in a bitmap of 14, which leaves one pixel on each side for the smoothed edge.
    painter.drawEllipse(QRectF(1, 1, 12, 12));
    painter.end();
    return std::make_shared<BVMacImage>(QString(), platform::Image(bitmap));
}

// Makes a field whose object name identifies it in the "focus" and "report" lines. The delegate
// brings the first kind, the target and action the second. The caller still has to add the field
// to a window.
BVMacTextField* textField(const QString& name, const QRectF& frame, Owner* owner)
{
    auto* field = new BVMacTextField(frame);
    field->setObjectName(name);
    field->setBordered(true);
    field->setDelegate(owner);
    field->setTarget(owner);
    field->setAction(platform::action(&Owner::reported));
    return field;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;
    Owner owner;
    // Set before the fields exist, so that a click on the link prints its address instead of
    // starting a browser.
    platform::setUrlOpenerForTesting([](const QUrl& url) {
        HostProbe::heard(QStringLiteral("open ") + url.toString());
        return true;
    });

    platform::Window window(QSizeF(420, 150));
    window.setWindowTitle(QStringLiteral("Brivanta fields"));
    window.setBackgroundColor(Qt::white);

    BVMacTextField* title = textField("title", QRectF(40, 10, 370, 24), &owner);
    BVMacTextField* notes = textField("notes", QRectF(40, 44, 370, 44), &owner);
    notes->setWraps(true);
    notes->setAutoDetectLinks1(true);
    // Kept in a variable because the click point on the link is worked out from this same text
    // further down.
    const QString noteText = QStringLiteral("The list is at https://example.com/list today");
    notes->setStringValue(noteText);
    title->setNextKeyView(notes);
    window.contentView()->addSubview(title);
    window.contentView()->addSubview(notes);

    auto* category = new BVMacImageChoiceView(QRectF(12, 15, 16, 16));
    auto categories = std::make_shared<EXChoiceList>();
    categories->addItemWithTitle(QStringLiteral("Home"), 0, 0);
    categories->addItemWithTitle(QStringLiteral("Work"), 1, 1);
    category->setChoiceSet(categories);
    category->setIconMap(BVImageMap {dot(QColor(46, 160, 67)), dot(QColor(27, 120, 203))});
    category->setChoiceIndex(0);
    category->setTarget(&owner);
    category->setAction(platform::action(&Owner::categoryPicked));
    window.contentView()->addSubview(category);

    auto* project = new BVMacTextChoiceField(QRectF(40, 100, 200, 20));
    auto projects = std::make_shared<EXChoiceList>();
    projects->addItemWithTitle(QStringLiteral("No project"), 0);
    projects->addItemWithTitle(QStringLiteral("Garden"), 1);
    projects->addItemWithTitle(QStringLiteral("Kitchen"), 2);
    project->setChoiceSet(projects);
    // Selects by value, not by title: 1 is Garden.
    project->setChoiceValue(1);
    project->setTextColor(QColor(90, 90, 90));
    project->setMouseOverTextColor(QColor(27, 120, 203));
    project->setTarget(&owner);
    project->setAction(platform::action(&Owner::projectPicked));
    project->setDelegate(&owner);
    project->applyLayout();
    window.contentView()->addSubview(project);

    probe.afterNextPaint(&window, [&] {
        HostProbe::reportCentre(QStringLiteral("title"), title);
        HostProbe::reportCentre(QStringLiteral("category"), category);
        // Near the left edge, where the text starts. The centre of a field 200 wide could lie
        // beyond a short title such as Garden.
        HostProbe::reportPoint(QStringLiteral("project"), project, QPointF(20, 10));
        // The middle of the link's first word in the notes' first line.
        const QFontMetricsF metrics(notes->font());
        // The link starts at character 15, after "The list is at ". The point is the width of
        // those 15 characters plus half the width of "https", and half a line down. With
        // characters 6 wide that would be 90 + 15 = 105 from the text's left edge. This holds only
        // while the link begins on the first line.
        const qsizetype start = noteText.indexOf(QStringLiteral("https"));
        HostProbe::reportPoint(
            QStringLiteral("notes link"), notes,
            notes->textRect().topLeft()
                + QPointF(metrics.horizontalAdvance(noteText.left(start))
                              + metrics.horizontalAdvance(QStringLiteral("https")) / 2,
                          metrics.height() / 2));
        // Comes last, so whoever waits for it already has all the points.
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    return app.exec();
}
