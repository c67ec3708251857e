// BVDetailController: the platform-neutral model of a form. It says how many sections and fields
// the form has, what each field is called, shows and is edited with, and receives every edited
// value and the form's OK and Cancel. The neutral base answers one section without a field table.
#pragma once

#include "values/BVImage.h"

#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class BVBrivantaOverviewController;
class BVDetail;
class BVProject;
class BVOverviewModel;
class EXChoiceList;

// Editor types of form fields; any other value makes no control.
enum BVEditorType : int32_t {
    BVEditorText = 1,
    BVEditorMultiLineText = 2,
    BVEditorPopUpChoice = 3,
    BVEditorDate = 4,
    BVEditorTime = 5,
    BVEditorSecureText = 6,
    BVEditorRadioList = 7,
    BVEditorCheckBox = 8,
    BVEditorDateOnly = 9,
    BVEditorDateAndTime = 10,
    BVEditorCustomControl = 11,
};

class BVDetailController {
public:
    BVDetailController() = default;
    virtual ~BVDetailController() = default;
    BVDetailController(const BVDetailController&) = delete;
    BVDetailController& operator=(const BVDetailController&) = delete;

    // Row height in points for a model's answer: 0 means 22 (a radio list with choices 22 per
    // item), exactly 1 hides the row (0), anything else is the height.
    static double effectiveRowHeight(double answer, int32_t editorType, EXChoiceList* choices);

    virtual QString title() { return QString(); }
    virtual bool showsDescription() { return false; }
    virtual QString description() { return QString(); }
    virtual int64_t countSections() { return 1; }
    virtual QString nameForSection(int64_t) { return QString(); }
    // -1: no field table (every concrete form answers its own counts).
    virtual int64_t countFields(int64_t) { return -1; }
    // Null is shown as an empty label.
    virtual QString nameForField(int64_t, int64_t) { return QString(); }
    // By editor type: a QString (null shows empty), a choice value (qint64 code or decimal id
    // QString), a QDateTime (invalid: none), a bool, an EXDateOnly; invalid QVariant for none.
    virtual QVariant valueForField(int64_t, int64_t) { return QVariant(); }
    virtual bool fieldIsEditable(int64_t, int64_t) { return true; }
    virtual int32_t editorTypeForField(int64_t, int64_t) { return BVEditorText; }
    virtual std::shared_ptr<EXChoiceList> choiceSetForField(int64_t, int64_t) { return nullptr; }
    virtual BVImageMap iconMapForField(int64_t, int64_t) { return BVImageMap(); }
    virtual double rowHeightForField(int64_t, int64_t) { return 0; }
    // An edited value, as valueForField gives them.
    virtual void valueChangedForField(int64_t, int64_t, const QVariant&) { }
    // The control of a custom (type 11) field, owned by the caller; null here.
    virtual std::shared_ptr<QObject>
    createCustomControlForField(int64_t, int64_t, QRectF, const QVariant&, bool,
                                const std::shared_ptr<EXChoiceList>&)
    {
        return nullptr;
    }
    virtual QVariant valueOfCustomControl(QObject*, int64_t, int64_t) { return QVariant(); }
    virtual void setValue(const QVariant&, bool, QObject*, int64_t, int64_t) { }
    // Close the form.
    virtual void didInvokeOkAction();
    virtual void didInvokeCancelAction();
    virtual void detailDidLoad() { }
    virtual void detailWillAppear() { }
    virtual void detailDidAppear() { }

    // An object id as a choice value ("%ld" in decimal), and back; 0 for text that is no id.
    static QVariant idValue(int64_t id);
    static int64_t idFromValue(const QVariant& value);

    // The form view showing this model; not owned (the form clears it before it goes). Null
    // until a form takes the model.
    BVDetail* detail() const { return detail_; }
    void setDetail(BVDetail* detail) { detail_ = detail; }

protected:
    // A value as the log writes it ("(null)" for none).
    static QString describeValue(const QVariant& value);
    // The tool controller that opened the form and its models; null when there is none.
    BVBrivantaOverviewController* owningController() const;
    BVOverviewModel* overviewModel() const;
    BVOverviewModel* navigationModel() const;
    // Re-reads a field of the form, when one shows the model.
    void reloadField(int64_t field, int64_t section);
    // An error sheet on the form with the texts of the keys and an OK button.
    void showErrorSheet(const QString& titleKey, const QString& textKey);
    // Refuses an empty name and a name another object of the kind has, with the sheets
    // "Error<kind>NameNotSpecified..." and "Error<kind>NameNotUnique..."; true when it passes.
    bool validateName(const QString& name, bool unique, const QString& kind);
    // The sheet of a write that failed: "Error<kind>NameNotUnique..." when the name clashes,
    // else "Error<kind>NotSaved...".
    void showSaveFailedSheet(bool nameUnique, const QString& kind);
    // Saves a project (or checklist) edited in the info panel. When the save fails it logs
    // `warning`, shows the sheet of the failed save, takes the stored project back into
    // `project` and reloads the form; the navigation model hears of the project either way.
    void saveInfoEditedProject(std::shared_ptr<BVProject>& project, const QString& warning,
                               const QString& kind);

private:
    BVDetail* detail_ = nullptr;
};
