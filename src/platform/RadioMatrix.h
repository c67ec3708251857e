// A column of radio buttons of which at most one is on: a click or the arrow keys select a row
// and send the action. Cells are as wide as the prototype title needs and share the height.
// Stands in for the Mac platform's radio matrix.
#pragma once

#include "platform/TargetAction.h"
#include "platform/View.h"

#include <QFont>
#include <QStringList>

namespace platform {

class RadioMatrix : public View {
    Q_OBJECT

public:
    explicit RadioMatrix(const QRectF& frame = QRectF());

    // One row per title; the selection is cleared.
    void setCellTitles(const QStringList& titles);
    const QStringList& cellTitles() const { return titles_; }
    int64_t numberOfRows() const { return titles_.size(); }
    // The title that sets the cells' width (the widest title the cells are meant to hold).
    const QString& prototypeTitle() const { return prototypeTitle_; }
    void setPrototypeTitle(const QString& title);
    // (indicator + prototype title's width, bounds height / rows).
    QSizeF cellSize() const;
    // The cell under a point of the bounds; -1 outside every cell.
    int64_t rowAtPoint(const QPointF& point) const;

    // -1: no row is on.
    int64_t selectedRow() const { return selectedRow_; }
    // A row outside the cells turns every cell off. Sends nothing.
    void selectCellAtRow(int64_t row);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }

    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override;
    // A click on a cell takes the keyboard, selects the cell and sends the action.
    void mouseDown(const Event& event) override;
    // Up and down select the neighbouring cell and send the action; other keys go up.
    void keyDown(const Event& event) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    void choose(int64_t row);

    QStringList titles_;
    QString prototypeTitle_;
    int64_t selectedRow_ = -1;
    QFont font_;
    bool enabled_ = true;
    QPointer<QObject> target_;
    Action action_;
};

} // namespace platform
