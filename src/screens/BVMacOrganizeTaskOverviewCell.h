// BVMacOrganizeTaskOverviewCell: a task as a sticky note of the Organize board and the Calendar:
// 60 points high, coloured by priority, with the status icon, the title and the project; with
// the sidebar on (Organize), the flag and the category sit on a strip at the right edge.
#pragma once

#include "screens/BVMacOrganizeView.h"
#include "screens/BVMacTaskOverviewCell.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class BVMacScalableImage;

class BVMacOrganizeTaskOverviewCell : public BVMacTaskOverviewCell {
    Q_OBJECT

public:
    // Archived projects are never offered; category icons are the small ones.
    BVMacOrganizeTaskOverviewCell(const BVIndexPath& path, bool statusAccessoryShown,
                                  bool showArchivedProjects = false);

    // The note colours by priority 0 (critical, red) to 4 (trivial, blue), plain and with the
    // sidebar strip, and the selected notes; each made once, when first asked for.
    static const std::shared_ptr<BVMacScalableImage>& noteImage(int64_t index, bool alternate);
    static const std::vector<std::shared_ptr<BVMacScalableImage>>& backgroundImages();
    static const std::vector<std::shared_ptr<BVMacScalableImage>>& alternateBackgroundImages();
    static const std::shared_ptr<BVMacScalableImage>& selectedBackgroundImage(bool alternate);
    // The drawings of all those notes, the ones with the strip (Organize's) last, for rendering
    // them ahead.
    static QStringList noteImageNames();

    // 0 to 4; a priority outside that range shows as trivial (4). 2 after init and reuse.
    int64_t backgroundIndex() const { return backgroundIndex_; }
    void setBackgroundIndex(int64_t index);
    bool sidebarEnabled() const { return sidebarEnabled_; }
    void setSidebarEnabled(bool enabled);
    // The note image shown now.
    const std::shared_ptr<BVMacScalableImage>& backgroundImage() const;

    void prepareForReuse() override;
    // No icon for the Scratchboard code or any code outside 0 to 6.
    void setStatus(int64_t status) override;
    void enableOverdueOverlayView(bool enable) override;
    // 60 at any width.
    double rowHeightForContentWidth(double) override { return BVMacOrganizeView::kNoteHeight; }
    void layoutContentView(const QRectF& contentRect) override;
    // (10, 21, 16, 16).
    QRectF rectForAccessoryViewWithCellWidth(double) override { return QRectF(10, 21, 16, 16); }
    void configureWithTask(const std::shared_ptr<BVTask>& task) override;
    void setSelected(bool selected) override;
    void adjustBackgroundViewImage();
    // The note image, with the strip's controls not built yet; the note has no background view.
    // Until its controls show, also the status icon, the title, the project line and the strip,
    // as they draw themselves.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // A note draws its controls (see BVMacTaskOverviewCell) until a person turns to it, not when
    // selected; showing them also builds the strip's.
    void showControls() override;

protected:
    void applyKindFlags() override;
    bool placedBuiltControl(platform::View* control) override;
    void unbuiltImagesChanged() override;

private:
    // Where the strip's controls go, in the content view, whose origin in the note is `origin`.
    struct Strip {
        QPointF origin;
        QRectF category;
        QRectF overlay;
        QRectF flag;
    };

    void hideRowControls();
    // Answers whether it is one of the strip's controls, placed now that the strip is laid out.
    bool placeStripControl(platform::View* control);
    void buildStripControls();
    // The strip's controls not built yet, drawn as they would draw themselves.
    void drawUnbuiltStripControls(QPainter& painter) const;
    // The strip's rectangle of a drawn control, in the note; empty when none is drawn there.
    QRectF drawnRect(const QRectF& rect, const platform::View* built) const;

    std::optional<Strip> strip_;

    // The note image drawn now.
    std::shared_ptr<BVMacScalableImage> drawnImage_;
    int64_t backgroundIndex_ = 2;
    bool sidebarEnabled_ = false;
};
