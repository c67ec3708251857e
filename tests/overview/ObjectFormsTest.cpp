// The project, category and checklist forms: their fields, name checks on OK, stores that fail,
// and the tasks a new checklist copies.
#include "ModelFixture.h"
#include "RecordingDetail.h"

#include "overview/BVBrivantaTools.h"
#include "overview/BVCategoryDetailController.h"
#include "overview/BVChecklistDetailController.h"
#include "overview/BVProjectDetailController.h"
#include "overview/BVToolManager.h"

#include "LogCapture.h"

namespace {

// Fills in the project, category and checklist forms as a user would and checks what they store,
// show and announce. A form gets its detail view and its object, then typed values through
// valueChangedForField, and stores on didInvokeOkAction. RecordingDetail notes sheets, closes and
// reloads, while the fixture itself is the project form's delegate and collects the added names.
// The fixture builds on ModelTest because a new checklist copies tasks from rows of the overview,
// which the detail reaches through its owner.
class Forms : public ModelTest, public BVProjectDetailControllerDelegate {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        detail.owner = controller.get();
        addProject("Garden");
    }
    void TearDown() override
    {
        // The active tool is static state that the checklist test changes; left in place it would
        // carry over into later tests.
        BVToolManager::resetForTesting();
        ModelTest::TearDown();
    }
    void didAddProject(BVProjectDetailController&, const std::shared_ptr<BVProject>& p) override
    {
        added.append(p->name());
    }
    // The navigation rows the forms announced, as view calls.
    QStringList navigationCalls() { return view.takeCalls().filter("Navigation"); }

    // Shared by the forms of a test, so calls pile up until they are cleared.
    RecordingDetail detail;
    QStringList added;
};

TEST_F(Forms, FieldsOfTheProjectAndCategoryForms)
{
    BVProjectDetailController project;
    project.setProject(BVObjectManager::projectWithId(miscellaneousId));
    QStringList described;
    for (int64_t s = 0; s < project.countSections(); ++s)
        for (int64_t f = 0; f < project.countFields(s); ++f)
            described.append(QStringLiteral("%1:%2:%3")
                                 .arg(project.nameForField(f, s))
                                 .arg(project.editorTypeForField(f, s))
                                 .arg(project.fieldIsEditable(f, s)));
    // Each text is name, editor type and whether the field can be edited, so the 0 in Status:3:0
    // marks the one field that is locked.
    EXPECT_EQ(described,
              QStringList({"Name:1:1", "Status:3:0", "Priority:3:1", "Due:4:1", "Tag:1:1",
                           "Category:3:1", "Notes:2:1"}))
        << "the Miscellaneous project's status is fixed";
    EXPECT_EQ(project.valueForField(0, 0), QVariant("Miscellaneous"));
    EXPECT_EQ(project.title(), "Project Info");

    BVCategoryDetailController category;
    // A new category titles the form as an addition, whereas the stored project above gave an info
    // title.
    category.setCategory(BVObjectManager::newCategory());
    EXPECT_EQ(category.title(), "Add Category");
    EXPECT_EQ(category.countFields(0), 2);
    EXPECT_EQ(category.nameForField(1, 0), "Indicator");
    EXPECT_NE(category.choiceSetForField(1, 0), nullptr);
    // Title and editor type are asked with no project set, so they may not depend on one.
    BVChecklistDetailController checklist;
    EXPECT_EQ(checklist.title(), "Save as Checklist");
    EXPECT_EQ(checklist.editorTypeForField(0, 0), BVEditorText);
}

TEST_F(Forms, ATypedMiscellaneousIsStoredAsTheKey)
{
    BVProjectDetailController form;
    form.setDetail(&detail);
    form.setProject(BVObjectManager::newProject());
    form.valueChangedForField(0, 0, QVariant("Miscellaneous"));
    EXPECT_EQ(form.project()->name(), "Miscellaneous");
    form.valueChangedForField(0, 0, QVariant("Errands"));
    EXPECT_EQ(form.project()->name(), "Errands");
}

// (typed name, sheet expected or none)
struct NameCase {
    const char* name;
    // Null means that OK must succeed and close the form.
    const char* sheet;
};

TEST_F(Forms, OkChecksTheNameOfEachKind)
{
    // Garden exists since SetUp. Only the empty text counts as no name: three spaces are accepted
    // and stored as they are.
    const NameCase projectCases[] = {{"", "No Project Name"},
                                     {"Garden", "Project Name Taken"},
                                     {"   ", nullptr},
                                     {"House", nullptr}};
    for (const auto& c : projectCases) {
        BVProjectDetailController form;
        form.setDetail(&detail);
        form.setDelegate(this);
        form.setProject(BVObjectManager::newProject());
        form.valueChangedForField(0, 0, QVariant(c.name));
        // Drops whatever setting up and typing recorded, so the list holds only the outcome of OK.
        detail.calls.clear();
        form.didInvokeOkAction();
        if (c.sheet) {
            // Stops here on an empty list, on which front() must not be called.
            ASSERT_EQ(detail.calls.size(), 1) << c.name;
            EXPECT_TRUE(detail.calls.front().startsWith(QStringLiteral("sheet ") + c.sheet));
            EXPECT_NE(form.project(), nullptr) << "the form keeps what was typed";
        } else {
            EXPECT_EQ(detail.calls, QStringList {"close"}) << c.name;
            // After a successful add the form lets go of its project; what was stored is known
            // from the delegate's list.
            EXPECT_EQ(form.project(), nullptr);
        }
    }
    EXPECT_EQ(added, QStringList({"   ", "House"}));

    // The order matters: the second case stores Errands, and that is what makes the same name
    // taken in the third.
    const NameCase categoryCases[]
        = {{"", "No Category Name"}, {"Errands", nullptr}, {"Errands", "Category Name Taken"}};
    for (const auto& c : categoryCases) {
        BVCategoryDetailController form;
        form.setDetail(&detail);
        form.setCategory(BVObjectManager::newCategory());
        form.valueChangedForField(0, 0, QVariant(c.name));
        detail.calls.clear();
        form.didInvokeOkAction();
        EXPECT_EQ(detail.calls.size(), 1);
        EXPECT_TRUE(detail.calls.front().startsWith(c.sheet ? QStringLiteral("sheet ") + c.sheet
                                                            : QStringLiteral("close")))
            << c.name;
    }
}

TEST_F(Forms, AFailedAddKeepsTheFormOpenAndAnnouncesNothing)
{
    RecordingApplicationDelegate application;
    // The names are valid and free, so the failure comes from the database alone. A temporary
    // trigger belongs to this connection and disappears with it.
    ASSERT_TRUE(db.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON bv_project "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Two triggers serve three forms, because a checklist is stored as a project and meets the
    // first one.
    ASSERT_TRUE(db.exec("CREATE TEMP TRIGGER refuseCategory BEFORE INSERT ON bv_category "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    view.takeCalls();

    BVProjectDetailController project;
    project.setDetail(&detail);
    project.setDelegate(this);
    project.setProject(BVObjectManager::newProject());
    project.valueChangedForField(0, 0, QVariant("House"));
    project.didInvokeOkAction();

    BVCategoryDetailController category;
    category.setDetail(&detail);
    category.setCategory(BVObjectManager::newCategory());
    category.valueChangedForField(0, 0, QVariant("Errands"));
    category.didInvokeOkAction();

    BVChecklistDetailController checklist;
    checklist.setDetail(&detail);
    checklist.setProject(BVObjectManager::newChecklist());
    checklist.valueChangedForField(0, 0, QVariant("Packing"));
    checklist.didInvokeOkAction();

    // One sheet from each form. As they share the detail, a close from any of them would fail the
    // next check.
    EXPECT_EQ(detail.callsStartingWith("sheet").size(), 3);
    EXPECT_FALSE(detail.calls.contains("close"));
    EXPECT_NE(project.project(), nullptr);
    EXPECT_EQ(category.category()->name(), "Errands");
    EXPECT_NE(checklist.project(), nullptr);
    // An add can be announced to the delegate, the application and the view; all three must stay
    // silent.
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(application.calls.isEmpty());
    EXPECT_TRUE(view.takeCalls().isEmpty());
}

TEST_F(Forms, AnInfoRenameThatClashesShowsTheStoredName)
{
    auto house = addProject("House");
    BVProjectDetailController form;
    form.setDetail(&detail);
    // In info mode a changed value is saved at once, so the clash appears without OK being
    // pressed.
    form.setInfoMode(true);
    form.setProject(BVObjectManager::projectWithId(house->oid()));
    LogCapture log;
    form.valueChangedForField(0, 0, QVariant("Garden"));
    EXPECT_TRUE(log.contains("WARNING: Could not save info-edited project"));
    EXPECT_TRUE(detail.calls.contains(
        "sheet Project Name Taken|Another project already has this name. Please choose another "
        "one.|OK"));
    // The refused name is replaced by the stored one, and the reload makes the detail read it
    // again.
    EXPECT_EQ(form.project()->name(), "House");
    EXPECT_TRUE(detail.calls.contains("reloadData"));
}

TEST_F(Forms, ANewChecklistCopiesTheChosenRowsInRowOrder)
{
    RecordingApplicationDelegate application;
    const auto itemsOf = [](const QString& name) {
        QStringList names;
        // Looks through every checklist because the forms do not hand back the id of what they
        // stored.
        for (int64_t id : BVObjectManager::listAllChecklists()) {
            if (BVObjectManager::projectWithId(id)->name() != name)
                continue;
            // Read by sequence, so the names come out in the order in which the tasks were copied.
            const BVTaskList items = BVObjectManager::tasksBySequenceWithStatusProjectId(9, id);
            for (int64_t task : items.taskIds())
                names.append(BVObjectManager::taskWithId(task)->name());
        }
        return names;
    };
    const auto save = [&](const QString& name) {
        BVChecklistDetailController form;
        form.setDetail(&detail);
        form.setProject(BVObjectManager::newChecklist());
        form.valueChangedForField(0, 0, QVariant(name));
        form.didInvokeOkAction();
    };

    view.selectedRow = BVIndexPath(1, 0);
    // Given out of order on purpose: the rows are n2, d3 and d1, and the copy must be d1, d3, n2.
    // The row in selectedRow, n1, is not among them and is not copied.
    view.selectedRows = {{1, 1}, {0, 2}, {0, 0}};
    save("Selected");
    EXPECT_EQ(itemsOf("Selected"), QStringList({"d1", "d3", "n2"}));

    // No selection: in the Projects tool, the rows its filter shows; elsewhere, none.
    view.selectedRow.reset();
    // selectedRows still holds its three paths, so it is the cleared selectedRow that ends the
    // selection. The set has no order of its own; sorted by path, (0,1) gives d2 and (1,0) gives
    // n1.
    view.filteredRows = QSet<BVIndexPath> {{1, 0}, {0, 1}};
    BVToolManager::setActiveToolIdentifier(BVBrivantaTools::projectsIdentifier());
    save("Filtered");
    EXPECT_EQ(itemsOf("Filtered"), QStringList({"d2", "n1"}));
    // The filtered rows stay set, so only the change of tool can explain that nothing is copied.
    BVToolManager::setActiveToolIdentifier(BVBrivantaTools::todayIdentifier());
    save("Nothing");
    EXPECT_EQ(itemsOf("Nothing"), QStringList());
    // A checklist without items is stored and announced like the others.
    EXPECT_EQ(application.calls,
              QStringList({"inserted Selected", "inserted Filtered", "inserted Nothing"}));
}

} // namespace
