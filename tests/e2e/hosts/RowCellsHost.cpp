// Host program of the row-cell journey: three row cells of a title and a notes label each,
// stacked in a real window, owned by a recording stand-in for the table that moves the keyboard
// to the next row when Tab leaves one. It prints what the stand-in is told ("heard ..."), where
// the keyboard is ("heard focus (s,r) NAME", NAME "row" for the cell itself) and the probe lines
// the test drives it by.
#include "RecordingCellDelegate.h"
#include "e2e/HostProbe.h"
#include "platform/Font.h"
#include "platform/Window.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QTimer>

#include <array>

namespace {

// A title and notes, both edited in place (a double click, or Tab from the other), in that order
// along the keyboard chain.
class NoteCell : public BVMacTableViewCell {
public:
    NoteCell(int64_t row, const QString& title, const QString& notes)
        : BVMacTableViewCell(BVIndexPath(0, row))
    {
        title_ = label(QStringLiteral("title"), title);
        notes_ = label(QStringLiteral("notes"), notes);
        title_->setNextKeyView(notes_);
        setFirstKeyView(title_);
        setLastKeyView(notes_);
    }
    void layoutContentView(const QRectF& rect) override
    {
        title_->setFrame(QRectF(8, 4, 150, 22));
        notes_->setFrame(QRectF(170, 4, std::max(0.0, rect.width() - 178), 22));
    }
    BVMacTextField* title() const { return title_; }

private:
    BVMacTextField* label(const QString& name, const QString& text)
    {
        BVMacTextField* field = createLabelView();
        field->setObjectName(name);
        field->setFont(platform::Font::systemFont(13));
        field->setStringValue(text);
        contentView()->addSubview(field);
        addActivatableField(field);
        return field;
    }

    BVMacTextField* title_;
    BVMacTextField* notes_;
};

// The table's part: every request recorded in order (printed by the watch below), changes with
// the row and field they came from, and Tab past a row's last field going on to the next row.
class Rows : public RecordingCellDelegate {
public:
    void didChangeValueForView(BVMacTableViewCell* cell, QObject* view) override
    {
        auto* field = static_cast<platform::TextField*>(view);
        log.append(QStringLiteral("changed %1 %2 %3")
                       .arg(path(cell), field->objectName(), field->stringValue()));
    }
    void cellRequestsNextKeyView(BVMacTableViewCell* cell) override
    {
        RecordingCellDelegate::cellRequestsNextKeyView(cell);
        const int64_t next = cell->indexPath().row() + 1;
        if (next < int64_t(cells.size()))
            cells[size_t(next)]->handFirstResponderToFirstKeyView();
    }

    std::array<NoteCell*, 3> cells {};
};

// Where the keyboard is, as the test names it.
QString focusName(platform::View* responder)
{
    for (platform::View* v = responder; v; v = v->superview())
        if (auto* cell = qobject_cast<BVMacTableViewCell*>(v))
            return QStringLiteral("%1 %2").arg(
                RecordingCellDelegate::path(cell),
                v == responder ? QStringLiteral("row") : responder->objectName());
    return QStringLiteral("none");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;

    platform::Window window(QSizeF(420, 3 * 44 + 20));
    window.setWindowTitle(QStringLiteral("Brivanta rows"));
    window.setBackgroundColor(Qt::white);
    Rows rows;
    const QStringList titles {QStringLiteral("Milk"), QStringLiteral("Bread"),
                              QStringLiteral("Eggs")};
    for (int64_t row = 0; row < 3; ++row) {
        auto* cell = new NoteCell(row, titles.at(row), QStringLiteral("Notes"));
        cell->setDelegate(&rows);
        window.contentView()->addSubview(cell);
        cell->setFrame(QRectF(0, 10 + 44 * row, 420, 44));
        rows.cells[size_t(row)] = cell;
    }

    // Prints each new request and each move of the keyboard, in the order they happened.
    QTimer watch;
    qsizetype printed = 0;
    QString focus;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (; printed < rows.log.size(); ++printed)
            HostProbe::heard(rows.log.at(printed));
        const QString now = focusName(window.firstResponder());
        if (now != focus)
            HostProbe::heard(QStringLiteral("focus ") + (focus = now));
    });
    watch.start(10);

    probe.afterNextPaint(&window, [&] {
        for (NoteCell* cell : rows.cells)
            HostProbe::reportPoint(
                QStringLiteral("title %1").arg(cell->indexPath().row()), cell->title(),
                QPointF(12, cell->title()->frame().height() / 2));
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    return app.exec();
}
