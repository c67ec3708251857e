// BVMacDetailField: one row of the detail form: the field as the form model describes it (label,
// value, editability, editor type, choices, icons) and its two views, the label and the control,
// between which it splits its width. A form section (BVMacSectionView) stacks the rows by their
// row height, sharing its spare height among the rows marked flexible.
#pragma once

#include "platform/TextField.h"
#include "platform/View.h"
#include "values/BVImage.h"
#include "values/EXChoiceList.h"

#include <QVariant>

#include <memory>

class BVMacDetailField : public platform::View {
    Q_OBJECT

public:
    // An empty row: no label, no value, editable, editor type 1, row height 20, gap 10.
    explicit BVMacDetailField(const QRectF& frame = QRectF());
    // The row of a field with the model's label (null kept as given) and value.
    BVMacDetailField(const QString& label, const QVariant& value);
    // A custom control is taken out of the row before the row goes: its owner is the model.
    ~BVMacDetailField() override;

    const QString& label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }
    // The value last put in by the model (building or reloading); invalid for none.
    const QVariant& value() const { return value_; }
    void setValue(const QVariant& value) { value_ = value; }
    // The value the row's control last reported, or the model's value when put in after that:
    // what the control's shown value is compared with before it is reported again.
    const QVariant& reportedValue() const { return reportedValue_; }
    void setReportedValue(const QVariant& value) { reportedValue_ = value; }
    bool isEditable() const { return editable_; }
    void setEditable(bool flag) { editable_ = flag; }
    int32_t editorType() const { return editorType_; }
    void setEditorType(int32_t type) { editorType_ = type; }
    // Null for none.
    const std::shared_ptr<EXChoiceList>& choiceList() const { return choiceList_; }
    void setChoiceList(std::shared_ptr<EXChoiceList> list) { choiceList_ = std::move(list); }
    // Images by a choice item's icon index.
    const BVImageMap& iconMap() const { return iconMap_; }
    void setIconMap(const BVImageMap& map) { iconMap_ = map; }

    // The row's height; 0 stands for the standard row height of 22.
    virtual double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    // True for a row that grows with the form (a multi-line text editor).
    virtual bool flexibleHeight() const { return flexibleHeight_; }
    void setFlexibleHeight(bool flag) { flexibleHeight_ = flag; }
    // Between label and control.
    double gap() const { return gap_; }
    void setGap(double gap) { gap_ = gap; }

    // The two views, owned by the row once set: the label first, the control second. Setting
    // one replaces (and deletes) the one before; null removes it.
    platform::TextField* labelView() const { return labelView_; }
    void setLabelView(platform::TextField* view);
    platform::View* valueView() const { return valueView_; }
    void setValueView(platform::View* view);
    // A control that the model made and owns: the row shows it as its value view and hands it
    // back (out of the view tree) when it goes.
    void setCustomControl(std::shared_ptr<QObject> control);
    const std::shared_ptr<QObject>& customControl() const { return customControl_; }

    // True when the row has a control that is not a pop-up button (it is inset 2 points).
    bool valueViewIsWideControl() const;
    // Lays the label out over the left 30 % less half the gap, the control over the rest.
    void setFrameSize(const QSizeF& size) override;

private:
    void layOut();

    QString label_;
    QVariant value_;
    QVariant reportedValue_;
    bool editable_ = true;
    int32_t editorType_ = 1;
    std::shared_ptr<EXChoiceList> choiceList_;
    BVImageMap iconMap_;
    double rowHeight_ = 20;
    bool flexibleHeight_ = false;
    double gap_ = 10;
    platform::TextField* labelView_ = nullptr;
    platform::View* valueView_ = nullptr;
    std::shared_ptr<QObject> customControl_;
};
