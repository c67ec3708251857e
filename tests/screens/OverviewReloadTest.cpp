// The task list reloads while a person types (the hourly roll-over, a finished sync, changed
// preferences): the insert row comes back with what was typed, the focus and the caret at the
// end, and a row being edited never hands its half-typed text to another task.
#include "OverviewFixture.h"

#include "platform/FieldEditor.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// A task row with an editable title, as the tools' rows have.
class TitleCell : public RecordingRowCell {
public:
    explicit TitleCell(const BVIndexPath& path)
        : RecordingRowCell(path)
    {
        title = createLabelView();
        contentView()->addSubview(title);
        addActivatableField(title);
        setFirstKeyView(title);
        setLastKeyView(title);
    }
    void layoutContentView(const QRectF& rect) override
    {
        title->setFrame(QRectF(rect.x() + 4, rect.y() + 4, rect.width() - 8, 22));
    }

    BVMacTextField* title;
};

// A task list of titled rows in a window; the insert row the view asks for becomes a row of
// the fake model.
struct TypingScreen {
    explicit TypingScreen(int64_t rows)
        : screen(false)
        , window(QSizeF(800, 600))
    {
        screen.controller->overviewRows = {rows};
        screen.controller->onInsertPlaceholder = [this](const BVIndexPath& path) {
            ++screen.controller->overviewRows[path.section()];
            placeholderRow = path.row();
        };
        // Saved rows show their task's title; the unsaved row shows nothing of its own.
        screen.controller->configure = [this](BVOverviewCell* cell, const BVIndexPath& path) {
            if (auto* row = dynamic_cast<TitleCell*>(cell))
                BVMacTableViewCell::setTextForLabelView(
                    path.row() == placeholderRow ? QString() : QStringLiteral("Task %1").arg(path.row()),
                    row->title);
        };
        screen.delegate.makeCell = [](const BVIndexPath& p) { return new TitleCell(p); };
        screen.delegate.makeInsertCell = [](const BVIndexPath& p) { return new TitleCell(p); };
        view = screen.showIn(window);
        window.show();
        view->reloadOverviewData();
    }

    BVMacTableView* table() const { return view->overviewTableView(); }
    TitleCell* cellAt(const BVIndexPath& path) const
    {
        return dynamic_cast<TitleCell*>(table()->cellForRowAtIndexPath(path));
    }
    platform::FieldEditor* editor() { return window.fieldEditor(false); }
    void type(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor(), &press);
        }
    }
    void pressReturn()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor(), &press);
    }
    QStringList commits() const { return screen.calls.filter("CommitEditingStyle"); }

    OverviewScreen screen;
    platform::Window window;
    BVMacTabularOverview* view = nullptr;
    int64_t placeholderRow = -1;
};

} // namespace

TEST(OverviewReload, TypedInsertRowComesBackEditingAndReturnInsertsItOnce)
{
    // The model keeps the unsaved row at its row, clamped to the rows it now has.
    const struct {
        int64_t rowsAfter;
        BVIndexPath insertRow;
    } reloads[] = {{4, BVIndexPath(0, 3)}, {1, BVIndexPath(0, 1)}};
    for (const auto& reload : reloads) {
        TypingScreen s(3);
        s.view->didDoubleClickOnEmptyContainerView(s.view->overviewContainer());
        TitleCell* typing = s.cellAt(BVIndexPath(0, 3));
        ASSERT_NE(typing, nullptr);
        ASSERT_EQ(s.window.firstResponder(), typing->title);
        s.type("Buy mi");

        s.screen.controller->overviewRows = {reload.rowsAfter + 1};
        s.placeholderRow = reload.insertRow.row();
        s.screen.calls.clear();
        s.view->reloadOverviewData();

        TitleCell* back = s.cellAt(reload.insertRow);
        ASSERT_NE(back, nullptr) << reload.rowsAfter;
        EXPECT_TRUE(back->isPlaceholderCell());
        EXPECT_EQ(s.window.firstResponder(), back->title);
        ASSERT_NE(back->title->currentEditor(), nullptr);
        EXPECT_EQ(s.editor()->text(), "Buy mi");
        EXPECT_EQ(s.editor()->textCursor().position(), 6);
        EXPECT_TRUE(s.commits().isEmpty()) << qPrintable(s.commits().join('\n'));

        s.pressReturn();

        QApplication::processEvents();
        EXPECT_EQ(s.commits(),
                  QStringList{"overviewCommitEditingStyle 2 " + pathText(reload.insertRow)})
            << qPrintable(s.screen.calls.join('\n'));
    }
}

TEST(OverviewReload, RowBeingEditedCommitsNothingAndItsTextGoesNowhere)
{
    TypingScreen s(3);
    TitleCell* row = s.cellAt(BVIndexPath(0, 1));
    ASSERT_NE(row, nullptr);
    row->activateField(row->title);
    ASSERT_TRUE(s.window.makeFirstResponder(row->title));
    s.type(" half");
    s.screen.calls.clear();

    s.view->reloadOverviewData();
    ASSERT_TRUE(s.window.makeFirstResponder(s.table()));
    QApplication::processEvents();
    EXPECT_TRUE(s.commits().isEmpty()) << qPrintable(s.commits().join('\n'));
    for (int64_t i = 0; i < 3; ++i) {
        TitleCell* cell = s.cellAt(BVIndexPath(0, i));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->title->stringValue(), QStringLiteral("Task %1").arg(i));
    }
}

TEST(OverviewReload, InsertRowLeftWithoutTextOrFocusGoesAndOneHoldingFocusStays)
{
    {
        TypingScreen s(2);
        s.view->startInlineEditingOverviewRowAtIndexPath(std::nullopt);
        ASSERT_NE(s.table()->placeholderCell(), nullptr);
        ASSERT_TRUE(s.window.makeFirstResponder(s.table()));
        s.screen.calls.clear();
        s.view->reloadOverviewData();
        EXPECT_EQ(s.commits(), QStringList{"overviewCommitEditingStyle 1 (0,2)"});
    }
    {
        TypingScreen s(2);
        s.view->startInlineEditingOverviewRowAtIndexPath(std::nullopt);
        s.screen.calls.clear();
        s.view->reloadOverviewData();
        TitleCell* back = s.cellAt(BVIndexPath(0, 2));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isPlaceholderCell());
        EXPECT_EQ(s.window.firstResponder(), back->title);
        EXPECT_TRUE(s.commits().isEmpty());
    }
}

TEST(OverviewReload, AReloadThatDroppedTheInsertRowLeavesTheTasksRowsAlone)
{
    // A scope or filter switch: the model's list no longer holds the insert row, and the row
    // that now stands where it was is a task's, with or without the focus on the old row.
    for (const bool focused : {true, false}) {
        TypingScreen s(2);
        s.view->startInlineEditingOverviewRowAtIndexPath(std::nullopt);
        ASSERT_NE(s.table()->placeholderCell(), nullptr);
        if (!focused) {
            ASSERT_TRUE(s.window.makeFirstResponder(s.table()));
        }
        s.screen.controller->overviewRows = {2};
        s.screen.controller->keepsPlaceholder = false;
        s.placeholderRow = -1;
        s.screen.calls.clear();
        s.view->reloadOverviewData();
        QApplication::processEvents();

        EXPECT_TRUE(s.commits().isEmpty()) << focused << qPrintable(s.commits().join('\n'));
        EXPECT_EQ(s.table()->numberOfRowsInSection(0), 2) << focused;
        for (int64_t i = 0; i < 2; ++i) {
            TitleCell* cell = s.cellAt(BVIndexPath(0, i));
            ASSERT_NE(cell, nullptr) << focused;
            EXPECT_FALSE(cell->isPlaceholderCell()) << focused << " row " << i;
            EXPECT_EQ(cell->title->stringValue(), QStringLiteral("Task %1").arg(i)) << focused;
            EXPECT_EQ(cell->title->currentEditor(), nullptr) << focused;
        }
    }
}
