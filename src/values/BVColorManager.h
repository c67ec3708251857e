// BVColorManager: the registry of named colours. The platform layer installs its own subclass as
// the shared instance at start-up; that subclass makes the colours and defines the colour table.
#pragma once

#include "values/BVColor.h"

#include <QHash>
#include <QString>

#include <memory>

// Entries live as long as the registry; registering an identifier again replaces the earlier
// entry, and nothing is removed. Main thread only: there is no lock.
class BVColorManager {
public:
    BVColorManager() = default; // empty
    virtual ~BVColorManager() = default;
    BVColorManager(const BVColorManager&) = delete;
    BVColorManager& operator=(const BVColorManager&) = delete;

    // The shared registry; null until one is installed.
    static BVColorManager* instance();
    // Makes `manager` the shared registry (releasing the previous one), then, when it is not
    // null, runs its defineGlobalColors() once, so the table is in place before anyone reads it.
    static void setInstance(std::shared_ptr<BVColorManager> manager);

    // Registers the colour with components 0..255. Does nothing here: only a subclass can make a
    // colour that draws.
    virtual void addColorWithIdentifier(const QString& identifier, int red, int green, int blue,
                                        int alpha);
    // The colour registered under the identifier; null when none is.
    std::shared_ptr<BVColor> colorWithIdentifier(const QString& identifier) const;
    // Registers the application's colour table; nothing here.
    virtual void defineGlobalColors();

protected:
    // Stores `color` under `identifier`, replacing an earlier entry; a null colour is ignored.
    void registerColor(const QString& identifier, std::shared_ptr<BVColor> color);

private:
    QHash<QString, std::shared_ptr<BVColor>> colorsByIdentifier_;
};
