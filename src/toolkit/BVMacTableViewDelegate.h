// BVMacTableViewDelegate: what a table view tells the owner of its rows about selection,
// clicks, drops and exits, and asks it about headers, colours, moves and menus. Every operation
// is optional; implementedDelegateOperations() says which exist, since the table behaves
// differently when one is absent.
#pragma once

#include "platform/Menu.h"
#include "values/BVColor.h"
#include "values/BVImage.h"
#include "values/BVIndexPath.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

// Pairs virtual methods that have neutral defaults with a bit mask that announces them, so an
// implementer overrides a method and sets its bit together. During drags and drops the table tests
// the bit before it calls, so an override whose bit is clear is not reached there. A drop comes in
// two steps: a will operation answers whether it may go ahead, then the matching did operation
// carries it out, each with the same kind of arguments. The interface keeps no state of its own.
class BVMacSectionHeaderView;
class BVMacTableView;

class BVMacTableViewDelegate {
public:
    // Each value is a separate bit, so a delegate answers several joined with |. A new operation
    // needs an unused bit as well as its virtual method.
    enum Optional : uint32_t {
        AccessoryButtonTapped = 1u << 0,
        AccessoryButtonDoubleTapped = 1u << 1,
        DidSelectRow = 1u << 2,
        DidDoubleClickRow = 1u << 3,
        ViewForHeader = 1u << 4,
        HeightForHeader = 1u << 5,
        TargetIndexPathForMove = 1u << 6,
        BackgroundColor = 1u << 7,
        BackgroundTile = 1u << 8,
        BackgroundColorForSection = 1u << 9,
        RowSeparatorColor = 1u << 10,
        RowSeparatorImage = 1u << 11,
        DidExitTableView = 1u << 12,
        AllowsStartDrag = 1u << 13,
        DragableText = 1u << 14,
        // The will and did bits are tested separately, one while the drop is prepared and one when
        // it is performed. Set them in pairs: with WillDropSourceIndexPaths alone the drop is
        // accepted and then performDragOperation answers false.
        WillDropSourceIndexPaths = 1u << 15,
        WillDropTexts = 1u << 16,
        WillDropURL = 1u << 17,
        DidDropSourceIndexPaths = 1u << 18,
        DidDropTexts = 1u << 19,
        DidDropURL = 1u << 20,
        ContextMenuForRow = 1u << 21,
        ContextMenuForAccessoryView = 1u << 22,
    };

    virtual ~BVMacTableViewDelegate() = default;
    // The bits of Optional for the operations this delegate implements.
    virtual uint32_t implementedDelegateOperations() const { return 0; }

    virtual void accessoryButtonTappedForRowWithIndexPath(BVMacTableView*, const BVIndexPath&) {}
    virtual void accessoryButtonDoubleTappedForRowWithIndexPath(BVMacTableView*,
                                                                const BVIndexPath&)
    {
    }
    virtual void didSelectRowAtIndexPath(BVMacTableView*, const BVIndexPath&) {}
    virtual void didDoubleClickRowAtIndexPath(BVMacTableView*, const BVIndexPath&) {}
    // A new header view (the table owns it); null for the plain one.
    virtual BVMacSectionHeaderView* viewForHeaderInSection(BVMacTableView*, int64_t)
    {
        return nullptr;
    }
    // -1 for the table's sectionHeaderHeight.
    virtual double heightForHeaderInSection(BVMacTableView*, int64_t) { return -1; }
    // The row a move from `from` towards `proposed` goes to; none refuses it.
    virtual std::optional<BVIndexPath> targetIndexPathForMoveFromRowAtIndexPath(
        BVMacTableView*, const BVIndexPath&, const BVIndexPath& proposed)
    {
        // Reached only when TargetIndexPathForMove is set. With the bit clear the table takes the
        // target as refused, so its own rows cannot be moved by dragging, although this default
        // would accept the proposal.
        return proposed;
    }
    virtual std::shared_ptr<BVColor> backgroundColorForTableView(BVMacTableView*)
    {
        return nullptr;
    }
    virtual std::shared_ptr<BVImage> backgroundTileForTableView(BVMacTableView*)
    {
        return nullptr;
    }
    virtual std::shared_ptr<BVColor> backgroundColorForSection(BVMacTableView*, int64_t)
    {
        return nullptr;
    }
    virtual std::shared_ptr<BVColor> rowSeparatorColorForTableView(BVMacTableView*)
    {
        return nullptr;
    }
    virtual std::shared_ptr<BVImage> rowSeparatorImageForTableView(BVMacTableView*)
    {
        return nullptr;
    }
    virtual void didExitTableView(BVMacTableView*) {}
    virtual bool tableViewAllowsStartDrag(BVMacTableView*) { return false; }
    virtual QString dragableTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
    {
        return QString();
    }
    // The paths name rows of the second table, the source, which is null when the dragged cell's
    // delegate is not a BVMacTableView. The last path is the drop position here; its row may equal
    // the section's row count, meaning after the last row.
    virtual bool willDropSourceIndexPaths(BVMacTableView*, const QList<BVIndexPath>&,
                                          BVMacTableView*, const BVIndexPath&)
    {
        return false;
    }
    virtual bool willDropTexts(BVMacTableView*, const QStringList&, const BVIndexPath&)
    {
        return false;
    }
    // The string is the URL's name, null when the pasteboard carries none. Only the first URL of a
    // drop is passed.
    virtual bool willDropURL(BVMacTableView*, const QUrl&, const QString&, const BVIndexPath&)
    {
        return false;
    }
    // The answer becomes the result of the table's performDragOperation.
    virtual bool didDropSourceIndexPaths(BVMacTableView*, const QList<BVIndexPath>&,
                                         BVMacTableView*, const BVIndexPath&)
    {
        return false;
    }
    // Used when the drop holds no URL or when DidDropURL is not set; a URL drop that didDropURL
    // refuses is not offered again as text.
    virtual bool didDropTexts(BVMacTableView*, const QStringList&, const BVIndexPath&)
    {
        return false;
    }
    virtual bool didDropURL(BVMacTableView*, const QUrl&, const QString&, const BVIndexPath&)
    {
        return false;
    }
    virtual std::shared_ptr<platform::Menu> contextMenuForRowAtIndexPath(BVMacTableView*,
                                                                         const BVIndexPath&)
    {
        return nullptr;
    }
    virtual std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfRowAtIndexPath(
        BVMacTableView*, const BVIndexPath&)
    {
        return nullptr;
    }
};
