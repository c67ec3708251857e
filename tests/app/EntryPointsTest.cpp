// The doors from outside: what the words of a start ask for, and what links, handed-over text,
// drops and the hot key's action do to the application on each tool and without one.
#include "ApplicationFixture.h"
#include "RecordingOverview.h"

#include "app/BVCommandLine.h"
#include "app/BVMacSourceListCell.h"
#include "app/BVMainWindow.h"
#include "model/BVEmailManager.h"
#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVQuickEntryDetailController.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacTableView.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using T = BVBrivantaTools;
using Kind = BVCommandLine::Request::Kind;

TEST(CommandLineRequests, EachWordOfAStartAsksForOneThing)
{
    struct Case {
        QStringList words;
        QList<BVCommandLine::Request> expected;
    };
    const QString link = QStringLiteral("brivanta://addTask?subject=Call%20Ann");
    const Case cases[] = {
        {{}, {}},
        {{"--quick-entry"}, {{Kind::QuickEntry, QString()}}},
        {{"--add-text", "Pick up parcel"}, {{Kind::AddText, "Pick up parcel"}}},
        // Without text: the selection is read later, so the text stays null.
        {{"--add-text"}, {{Kind::AddText, QString()}}},
        {{"--add-text", "--quick-entry"},
         {{Kind::AddText, QString()}, {Kind::QuickEntry, QString()}}},
        {{"--add-text=-5 degrees"}, {{Kind::AddText, "-5 degrees"}}},
        {{"--add-text="}, {{Kind::AddText, ""}}},
        {{link}, {{Kind::Link, link}}},
        {{"mailto:a@b.c?subject=x"}, {{Kind::Link, "mailto:a@b.c?subject=x"}}},
        {{"notes.txt"}, {{Kind::File, "notes.txt"}}},
        {{"/home/a/b:c"}, {{Kind::File, "/home/a/b:c"}}},
        {{"--verbose", "--", "--quick-entry"}, {{Kind::File, "--quick-entry"}}},
        // Qt's own options and their values ask for nothing.
        {{"-style", "fusion", "--probe-x"}, {}},
    };
    for (const Case& c : cases) {
        const BVCommandLine line = BVCommandLine::parse(c.words);
        EXPECT_EQ(line.action(), BVCommandLine::Action::Run) << c.words.join(u' ').toStdString();
        EXPECT_EQ(line.requests(), c.expected) << c.words.join(u' ').toStdString();
    }
    EXPECT_TRUE(BVCommandLine::usage().contains(QLatin1String("--quick-entry")));
    EXPECT_TRUE(BVCommandLine::usage().contains(QLatin1String("--add-text")));
}

class EntryPointsTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        ASSERT_TRUE(awake());
    }

    // The notes of the task the quick-entry panel shows; null when the panel was not opened.
    static QString quickEntryNotes(RecordingOverview& view)
    {
        if (!view.takeCalls().contains(QStringLiteral("showQuickEntry")))
            return QString();
        auto* controller = dynamic_cast<BVQuickEntryDetailController*>(view.shownDetail.get());
        return controller && controller->task() ? controller->task()->notes() : QString();
    }
    static int64_t taskCount() { return BVObjectManager::inboxItemCount(); }
};

TEST_F(EntryPointsTest, LinksAddAnInboxTaskAndShowTheInbox)
{
    struct Case {
        const char* url;
        bool added;
    };
    const Case cases[] = {
        {"brivanta://addTask?subject=Call%20Ann&priority=high", true},
        {"brivanta://addTask?subject=Buy+milk&notes=2+litres", true},
        {"http://addTask?subject=Call", false},
        {"brivanta://deleteTask?subject=Call", false},
        {"brivanta://addTask?notes=no+subject", false},
        {"brivanta://addTask?subject=", false},
    };
    for (const Case& c : cases) {
        showRecording(T::todayIdentifier());
        const int64_t before = taskCount();
        EXPECT_EQ(delegate->getUrl(QString::fromLatin1(c.url)), c.added) << c.url;
        EXPECT_EQ(taskCount(), before + (c.added ? 1 : 0)) << c.url;
        EXPECT_EQ(BVToolManager::activeTool()->identifier(),
                  c.added ? T::inboxIdentifier() : T::todayIdentifier())
            << c.url;
        if (c.added) {
            EXPECT_EQ(delegate->sourceList()->indexPathForSelectedRow(), BVIndexPath(0, 0))
                << "the sidebar shows the Inbox as the tool on screen";
        }
    }
}

TEST_F(EntryPointsTest, ALinkCountsItsTaskInTheInboxBadge)
{
    const auto inboxBadge = [this] {
        auto* cell = dynamic_cast<BVMacSourceListCell*>(
            delegate->sourceList()->cellForRowAtIndexPath(BVIndexPath(0, 0)));
        return cell && !cell->badgeLabelView()->isHidden() ? cell->badgeLabelView()->stringValue()
                                                           : QString();
    };
    for (const char* url :
         {"brivanta://addTask?subject=Call%20Ann", "brivanta://addTask?subject=Buy+milk"}) {
        ASSERT_TRUE(delegate->getUrl(QString::fromLatin1(url))) << url;
        EXPECT_EQ(inboxBadge(), QString::number(taskCount())) << url;
    }
}

TEST_F(EntryPointsTest, HandedOverTextAndDropsOpenQuickEntryWithTheTextAsNotes)
{
    RecordingOverview& view = showRecording(T::todayIdentifier());
    QClipboard* clipboard = QGuiApplication::clipboard();

    delegate->handleArguments({"--add-text", "Pick up parcel"}, true);
    EXPECT_EQ(quickEntryNotes(view), QStringLiteral("Pick up parcel"));

    // Without text: the selection where the desktop has one, else the clipboard.
    clipboard->setText(QStringLiteral("From the clipboard"));
    if (clipboard->supportsSelection())
        clipboard->setText(QStringLiteral("Selected words"), QClipboard::Selection);
    delegate->handleArguments({"--add-text"}, true);
    EXPECT_EQ(quickEntryNotes(view), clipboard->supportsSelection()
                  ? QStringLiteral("Selected words")
                  : QStringLiteral("From the clipboard"));

    // Nothing selected or copied: empty notes.
    clipboard->clear();
    delegate->handleArguments({"--add-text"}, true);
    EXPECT_EQ(quickEntryNotes(view), QStringLiteral(""));

    EXPECT_TRUE(delegate->performDragOperation(QStringLiteral("Dropped\x01 text")));
    EXPECT_EQ(quickEntryNotes(view), QStringLiteral("Dropped text"));
    // A drag of only a file: quick entry with empty notes.
    EXPECT_TRUE(delegate->performDragOperation(QString()));
    EXPECT_EQ(quickEntryNotes(view), QStringLiteral(""));

    // Hostile sizes are cut to what notes hold.
    delegate->handleArguments({"--add-text", QString(300 * 1024, u'x')}, true);
    EXPECT_EQ(quickEntryNotes(view).size(), BVEmailManager::MaximumNotesLength);
}

TEST_F(EntryPointsTest, TheHotKeyAndQuickEntryOpenThePanelAndRaiseTheWindowEvenWithoutATool)
{
    RecordingOverview& view = showRecording(T::inboxIdentifier());
    delegate->handleArguments({"--quick-entry"}, true);
    EXPECT_TRUE(view.takeCalls().contains(QStringLiteral("showQuickEntry")));
    EXPECT_FALSE(delegate->window()->isVisible()) << "a hidden window stays hidden";

    // No tool on screen: text and drops are refused, the hot key brings the window back.
    BVToolManager::setActiveToolIdentifier(QString());
    EXPECT_FALSE(delegate->performDragOperation(QStringLiteral("text")));
    EXPECT_FALSE(delegate->serviceCreateInTrayItemForString(QStringLiteral("text")));
    delegate->notificationOpenQuickEntry(nullptr);
    EXPECT_TRUE(delegate->window()->isVisible());
    EXPECT_TRUE(view.takeCalls().isEmpty());

    // A document is refused; a plain second start brings the window back.
    EXPECT_FALSE(delegate->applicationOpenFile(QStringLiteral("/tmp/notes.txt")));
    delegate->window()->hide();
    delegate->handleArguments({}, true);
    EXPECT_TRUE(delegate->window()->isVisible());
}

} // namespace
