// EXStyleCollection: named styles and named image maps, with one collection installed as the
// process-wide default.
#pragma once

#include "toolkit/EXImageMap.h"
#include "toolkit/EXStyle.h"

#include <QHash>
#include <QString>

#include <memory>

class EXStyleCollection {
public:
    EXStyleCollection() = default;

    // The default collection; null until one is installed. Set once at start-up, main thread.
    static EXStyleCollection* defaultCollection();
    // Installs the default collection (null allowed), replacing the previous one.
    static void setDefaultCollection(std::shared_ptr<EXStyleCollection> collection);

    // Stores the style under its name, replacing one of that name; no name: ignored.
    void addStyle(std::shared_ptr<EXStyle> style);
    std::shared_ptr<EXStyle> styleWithName(const QString& name) const;
    // Stores the map under its name, replacing one of that name; no name: ignored.
    void addImageMap(std::shared_ptr<EXImageMap> map);
    std::shared_ptr<EXImageMap> imageMapWithName(const QString& name) const;

private:
    QHash<QString, std::shared_ptr<EXStyle>> styles_;
    QHash<QString, std::shared_ptr<EXImageMap>> imageMaps_;
};
