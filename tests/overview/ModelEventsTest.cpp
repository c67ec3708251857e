// Change events of an overview model reaching the view as row calls with their animation codes.
#include "ModelFixture.h"

namespace {

// Runs a table of changes against a fresh ModelTest world and compares the calls that reach the
// recording view. A change edits or adds a task and reports it to a model; the model finds the row
// from its lists and the section rule, and its delegate, the controller, turns that into view
// calls. Paths in the expected texts are (section,row), and the number after them is the animation
// code. The fixture has already emptied the record, so an empty list means that no call was made.
// Two further tests look at the lists themselves and at the empty-view indicator.
struct EventCase {
    const char* name;
    std::function<void(ModelTest&)> change;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EventCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModelEvents : public ModelTest, public ::testing::WithParamInterface<EventCase> {};

// The table is built before any fixture exists, so the lambdas capture nothing and get their world
// when the test runs.
const EventCase kCases[] = {
    {"InsertOfAHeldObject", [](ModelTest& t) { t.model->didInsertObject(*t.d2); }, {}},
    {"UpdateInPlace",
     [](ModelTest& t) {
         // Section 0 sorts by due date, so a new name leaves d2 on row 1 and a reload is enough.
         t.d2->setName("renamed");
         t.save(t.d2);
         t.model->didUpdateObject(*t.d2);
     },
     {"reloadOverviewRows (0,1) 2"}},
    {"UpdateMovingDownInItsSection",
     [](ModelTest& t) {
         // Alone it would go before d3 at row 2; having left row 0 it lands on row 1.
         t.d1->setDue(t.day.addDays(1).addSecs(3600));
         t.save(t.d1);
         t.model->didUpdateObject(*t.d1);
     },
     {"moveOverviewRow (0,0) (0,1)", "reloadOverviewRows (0,1) 5"}},
    {"UpdateMovingUpInItsSection",
     [](ModelTest& t) {
         // From two days after day to one day before it, d3 passes d1 and d2. The row it leaves
         // lies below its target, so row 0 needs no correction.
         t.d3->setDue(t.day.addDays(-1));
         t.save(t.d3);
         t.model->didUpdateObject(*t.d3);
     },
     {"moveOverviewRow (0,2) (0,0)", "reloadOverviewRows (0,0) 5"}},
    {"UpdateOfAnObjectNotHeldInserts",
     [](ModelTest& t) {
         // The task is stored but the model's lists were not rebuilt, so its id is unknown to
         // them. Due after d3, it takes row 3.
         auto task = t.addTask("new", 2, 0, t.day.addDays(3));
         t.model->didUpdateObject(*task);
     },
     {"insertOverviewRows (0,3) 3"}},
    {"InsertOfAnObjectNotHeld",
     [](ModelTest& t) { t.model->didInsertObject(*t.addTask("new", 2, 0, t.day.addDays(3))); },
     {"insertOverviewRows (0,3) 3"}},
    {"InsertOfATaskTheToolDoesNotShow",
     [](ModelTest& t) { t.model->didInsertObject(*t.addTask("gone", 6)); },
     {}},
    {"TargetGoneDeletes",
     [](ModelTest& t) {
         // The fixture's rule answers -1 for this status, so a row that is held has to go.
         t.d2->setStatus(6);
         t.save(t.d2);
         t.model->didUpdateObject(*t.d2);
     },
     {"deleteOverviewRows (0,1) 0"}},
    {"MoveBetweenSections",
     [](ModelTest& t) {
         t.n1->setDue(t.day.addDays(-1));
         t.save(t.n1);
         t.model->didUpdateObject(*t.n1);
     },
     {"moveOverviewRow (1,0) (0,0)", "reloadOverviewRows (0,0) 5"}},
    {"DeleteOfAHeldObject", [](ModelTest& t) { t.model->didDeleteObject(*t.n2); },
     {"deleteOverviewRows (1,1) 0"}},
    {"DeleteOfAnObjectNotHeld",
     [](ModelTest& t) { t.model->didDeleteObject(*t.addTask("elsewhere", 4)); },
     {}},
    {"NoDelegateNothing",
     [](ModelTest& t) {
         t.model->setDelegate(nullptr);
         t.model->didInsertObject(*t.addTask("new", 2, 0, t.day.addDays(3)));
         t.d2->setStatus(6);
         t.model->didUpdateObject(*t.d2);
         t.model->didDeleteObject(*t.d1);
     },
     {}},
    {"PlaceholderInsertIsNotAnimated",
     [](ModelTest& t) { t.model->insertPlaceholderObjectAtIndexPath({1, 2}); },
     {"insertOverviewRows (1,2) 5"}},
    {"UnsavedObjectNeverBecomesARow",
     [](ModelTest& t) {
         t.model->insertPlaceholderObjectAtIndexPath({1, 1});
         t.view.takeCalls();
         // An add that failed leaves the task unsaved: reporting it must not make a row, nor
         // move the inline-insert row that holds the id 0.
         BVTask unsaved;
         unsaved.setName("failed add");
         // With a due date the rule answers section 0, so only the missing id can keep this task
         // out.
         unsaved.setDue(t.day);
         t.model->didInsertObject(unsaved);
         t.model->didUpdateObject(unsaved);
     },
     {}},
    {"DeleteOfThePlaceholderRow",
     [](ModelTest& t) {
         t.model->insertPlaceholderObjectAtIndexPath({1, 0});
         t.view.takeCalls();
         // The placeholder's own object is accepted here; n1 had moved down to row 1 and is not
         // touched.
         t.model->didDeleteObject(*t.model->taskAtIndexPath({1, 0}));
     },
     {"deleteOverviewRows (1,0) 0"}},
    {"NavigationEventsGoToTheNavigationPane",
     [](ModelTest& t) {
         t.navigation->didInsertObject(*t.n2);
         t.navigation->didUpdateObject(*t.n2);
         t.navigation->didDeleteObject(*t.n1);
     },
     {"insertNavigationRows (0,1) 3", "reloadNavigationRows (0,1) 2",
      "deleteNavigationRows (0,0) 0"}},
    {"NavigationReloadWithAutoReloadOff",
     [](ModelTest& t) {
         // Only the navigation reload is silenced; the overview model's reload still arrives.
         t.controller->setAutoReloadNavigationWhenDataReloaded(false);
         t.navigation->reloadData();
         t.model->reloadData();
     },
     {"reloadOverviewData"}},
    {"NavigationReloadWithAutoReloadOn", [](ModelTest& t) { t.navigation->reloadData(); },
     {"reloadNavigationData"}},
};

TEST_P(ModelEvents, ReachTheViewAsRowCalls)
{
    GetParam().change(*this);
    EXPECT_EQ(view.takeCalls(), GetParam().expected);
}

// The case names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ModelEvents, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_F(ModelTest, ListsFollowTheEvents)
{
    // One day and one hour after day: behind d2 (one day) and ahead of d3 (two days).
    d1->setDue(day.addDays(1).addSecs(3600));
    save(d1);
    model->didUpdateObject(*d1);
    n1->setDue(day.addDays(5));
    save(n1);
    model->didUpdateObject(*n1);
    EXPECT_EQ(section(0), ids({d2, d1, d3, n1}));
    EXPECT_EQ(section(1), ids({n2}));
    EXPECT_EQ(model->countAllObjects(), 5);
    EXPECT_EQ(controller->numberOfRowsInOverviewSection(0), 4);
    // There is no section 7; the answer is 0 rows.
    EXPECT_EQ(controller->numberOfRowsInOverviewSection(7), 0);
}

TEST_F(ModelTest, AnEmptyViewIndicatorIsToggledBeforeTheInsert)
{
    class IndicatorController : public TestController {
    public:
        using TestController::TestController;
        bool isEmptyViewIndicatorVisibleForModel(BVOverviewModel&) override { return true; }
        void didToggleEmptyViewIndicatorForModel(BVOverviewModel&) override
        {
            overview()->setOverviewNeedsDisplay(); // stands for the toggle in the record
        }
    };
    auto other = std::make_shared<IndicatorController>(nullptr, [this] { return model; });
    view.setController(other);
    // The new controller has to load as well. The single insert expected below shows that the
    // fixture's controller no longer passes the model's events on too.
    other->overviewDidLoad();
    model->didInsertObject(*addTask("new", 2, 0, day.addDays(3)));
    EXPECT_EQ(view.takeCalls(),
              QStringList({"setOverviewNeedsDisplay", "insertOverviewRows (0,3) 3"}));
}
