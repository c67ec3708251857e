// A form model of the tests' own: its sections and fields come from a table, it writes down each
// value it receives and its OK and Cancel, and it makes a check box as its custom control.
#pragma once

#include "overview/BVDetail.h"
#include "overview/BVDetailController.h"
#include "platform/CheckBox.h"
#include "values/EXChoiceList.h"
#include "values/EXDateOnly.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

// Serves a detail form from a table indexed as sections[section][field], where one FormField holds
// the answers for one field. Queries arrive with the field first and the section second and go
// through at(), so a change a test makes to the table shows in the next query. Values the form
// sends back are only written to calls, with the section first, and are not stored in the table.
struct FormField {
    QString label;
    QVariant value;
    int32_t type = BVEditorText;
    double height = 0;
    std::shared_ptr<EXChoiceList> choices = nullptr;
    bool editable = true;
};

class RecordingFormModel : public BVDetailController {
public:
    explicit RecordingFormModel(QList<QList<FormField>> sections = {})
        : sections(std::move(sections))
    {
    }

    QString title() override { return formTitle; }
    int64_t countSections() override { return sections.size(); }
    // A section past the end has no fields. Only the upper bound is tested, so s must not be
    // negative.
    int64_t countFields(int64_t s) override { return s < sections.size() ? sections[s].size() : 0; }
    QString nameForField(int64_t f, int64_t s) override { return at(f, s).label; }
    QVariant valueForField(int64_t f, int64_t s) override { return at(f, s).value; }
    bool fieldIsEditable(int64_t f, int64_t s) override { return at(f, s).editable; }
    int32_t editorTypeForField(int64_t f, int64_t s) override { return at(f, s).type; }
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t f, int64_t s) override
    {
        return at(f, s).choices;
    }
    double rowHeightForField(int64_t f, int64_t s) override { return at(f, s).height; }
    void valueChangedForField(int64_t f, int64_t s, const QVariant& value) override
    {
        // Bools, date-times and EXDateOnly values replace this text with their own form, and an
        // invalid variant becomes "(null)" so that it differs from an empty string. True for field
        // 1 of section 0 gives "changed 0,1 YES".
        QString shown = value.toString();
        if (value.metaType().id() == QMetaType::Bool)
            shown = value.toBool() ? "YES" : "NO";
        else if (value.metaType().id() == QMetaType::QDateTime)
            shown = value.toDateTime().toLocalTime().toString("yyyy-MM-dd HH:mm");
        else if (value.metaType() == QMetaType::fromType<EXDateOnly>())
            shown = value.value<EXDateOnly>().description();
        else if (!value.isValid())
            shown = "(null)";
        calls << QStringLiteral("changed %1,%2 %3").arg(s).arg(f).arg(shown);
    }
    std::shared_ptr<QObject> createCustomControlForField(int64_t, int64_t, QRectF frame,
                                                         const QVariant& value, bool,
                                                         const std::shared_ptr<EXChoiceList>&)
        override
    {
        // The shared pointer is kept here as well, so a test can reach the control. A second call
        // replaces it with the newer one.
        custom = std::make_shared<platform::CheckBox>(frame);
        custom->setState(value.toBool());
        return custom;
    }
    QVariant valueOfCustomControl(QObject* control, int64_t, int64_t) override
    {
        // The cast yields null for a null control or one of another type, and both then answer
        // "custom ?".
        auto* box = dynamic_cast<platform::CheckBox*>(control);
        return box ? QStringLiteral("custom %1").arg(box->state()) : QString("custom ?");
    }
    void setValue(const QVariant& value, bool, QObject* control, int64_t f, int64_t s) override
    {
        calls << QStringLiteral("setValue %1,%2 %3").arg(s).arg(f).arg(value.toString());
        if (auto* box = dynamic_cast<platform::CheckBox*>(control))
            box->setState(value.toBool());
    }
    void didInvokeOkAction() override
    {
        calls << "ok";
        // The base runs after the line is written, so lines caused by its work follow "ok".
        BVDetailController::didInvokeOkAction();
    }
    void didInvokeCancelAction() override
    {
        calls << "cancel";
        BVDetailController::didInvokeCancelAction();
    }

    // A list of single-section choices titled and valued by `titles` (values 10, 11, ...).
    static std::shared_ptr<EXChoiceList> choiceList(const QStringList& titles)
    {
        auto list = std::make_shared<EXChoiceList>();
        // Values start at 10 so that in a short list a value can't be mistaken for an index:
        // {"Low", "High"} gets 10 and 11.
        for (qsizetype i = 0; i < titles.size(); ++i)
            list->addItemWithTitle(titles.at(i), QVariant::fromValue<qint64>(10 + i));
        return list;
    }

    // Neither index is checked, so both must lie inside the table. The reference lets a caller
    // change the field in place.
    FormField& at(int64_t f, int64_t s) { return sections[s][f]; }

    QList<QList<FormField>> sections;
    QString formTitle = QStringLiteral("New Task");
    std::shared_ptr<platform::CheckBox> custom;
    QStringList calls;
};
