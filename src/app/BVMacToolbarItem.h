// BVMacToolbarItem: one item of the main toolbar: identifier, label, tooltip, image or a view of
// its own, its size, and the action it sends. Validation asks the target action whether the item
// is enabled now.
#pragma once

#include "overview/BVAction.h"
#include "platform/Image.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <memory>

class QWidget;

class BVMacToolbarItem : public QObject {
    Q_OBJECT

public:
    explicit BVMacToolbarItem(const QString& identifier, QObject* parent = nullptr);

    const QString& itemIdentifier() const { return identifier_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }
    const QString& paletteLabel() const { return paletteLabel_; }
    void setPaletteLabel(const QString& label) { paletteLabel_ = label; }
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& text) { toolTip_ = text; }
    const platform::Image& image() const { return image_; }
    void setImage(const platform::Image& image) { image_ = image; }
    // The item's own view in place of an image; not owned (the toolbar showing it owns it).
    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }
    QSizeF minSize() const { return minSize_; }
    void setMinSize(QSizeF size) { minSize_ = size; }
    QSizeF maxSize() const { return maxSize_; }
    void setMaxSize(QSizeF size) { maxSize_ = size; }
    // The action the item sends (`actionInvoked`) and asks for its enabling; held weakly.
    std::shared_ptr<BVAction> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<BVAction>& action) { target_ = action; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // With a view and a target: the target's answer enables the view (and the item). Without a
    // view: the target's answer enables the item. Without a target nothing changes.
    virtual void validate();
    // Sends the action to the target with `sender` (the clicked control); nothing while
    // disabled or without a target.
    void invoke(QObject* sender);

signals:
    // The enabled state changed.
    void changed();

private:
    const QString identifier_;
    QString label_;
    QString paletteLabel_;
    QString toolTip_;
    platform::Image image_;
    QPointer<QWidget> view_;
    QSizeF minSize_;
    QSizeF maxSize_;
    std::weak_ptr<BVAction> target_;
    bool enabled_ = true;
};
