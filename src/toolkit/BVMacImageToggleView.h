// BVMacImageToggleView: a clickable status icon that cycles through a list of icons and sends
// its action; in special mode it only sends the action, and only on an Option-Command click.
#pragma once

#include "platform/CursorRect.h"
#include "platform/ImageView.h"
#include "platform/TargetAction.h"
#include "values/BVImage.h"

#include <cstdint>
#include <optional>

class BVMacImageToggleView : public platform::ImageView {
    Q_OBJECT

public:
    explicit BVMacImageToggleView(const QRectF& frame = QRectF());

    // The icons cycled through; none at first. Entries that are not drawable show no image.
    // Setting a map does not change the image shown until setToggleIndex.
    const std::optional<BVImageMap>& iconMap() const { return iconMap_; }
    void setIconMap(std::optional<BVImageMap> map) { iconMap_ = std::move(map); }
    int64_t toggleIndex() const { return toggleIndex_; }
    // Stores the index; with a map, shows its entry (no image for an index outside the map).
    void setToggleIndex(int64_t index);
    bool special() const { return special_; }
    // Does not reset the cursor rectangle by itself (resetCursorRects does).
    void setSpecial(bool special) { special_ = special; }

    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    void setAction(platform::Action action) { action_ = std::move(action); }

    // The pointing hand over the whole view, unless special.
    void resetCursorRects();
    const platform::CursorRect& cursorRect() const { return *cursorRect_; }

    void setFrameSize(const QSizeF& size) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;

private:
    std::optional<BVImageMap> iconMap_;
    int64_t toggleIndex_ = 0;
    bool special_ = false;
    QPointer<QObject> target_;
    platform::Action action_;
    platform::CursorRect* cursorRect_;
};
