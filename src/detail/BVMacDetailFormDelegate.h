// BVMacDetailFormDelegate: what the detail form tells the view that owns it (the detail editor):
// each edit of a control, Escape in a text control, and the making and refilling of custom
// controls, which belong to the form model.
#pragma once

#include "values/EXChoiceList.h"

#include <QObject>
#include <QRectF>
#include <QVariant>

#include <cstdint>
#include <memory>

class BVMacDetailForm;

class BVMacDetailFormDelegate {
public:
    virtual ~BVMacDetailFormDelegate() = default;

    // One edit of one control; with triggerDefaultButton the edit ended with Return and the
    // window's default button is to be pressed after the report.
    virtual void valueChangedForControl(QObject* control, int64_t field, int64_t section,
                                        bool triggerDefaultButton)
        = 0;
    // Escape in a text control.
    virtual void close() = 0;
    // The control of a custom field, made and owned by the model; null for none.
    virtual std::shared_ptr<QObject>
    createCustomControlForFieldAtIndex(BVMacDetailForm* form, int64_t field, int64_t section,
                                       const QRectF& frame, const QVariant& value, bool editable,
                                       const std::shared_ptr<EXChoiceList>& choices)
        = 0;
    // Puts a value and the editability into such a control.
    virtual void setValue(BVMacDetailForm* form, const QVariant& value, bool editable,
                          QObject* control, int64_t field, int64_t section)
        = 0;
};
