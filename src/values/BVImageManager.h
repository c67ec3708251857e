// BVImageManager: the registry of named images. The platform layer installs its own subclass as
// the shared instance at start-up; that subclass loads the application's image resources.
#pragma once

#include "values/BVImage.h"

#include <QHash>
#include <QString>

#include <memory>

// Entries live as long as the registry; registering an identifier again replaces the earlier
// entry, and nothing is removed. Main thread only: there is no lock. The vocabularies register
// their icons here on their first use, so the registry must be installed before that.
class BVImageManager {
public:
    BVImageManager() = default; // empty
    virtual ~BVImageManager() = default;
    BVImageManager(const BVImageManager&) = delete;
    BVImageManager& operator=(const BVImageManager&) = delete;

    // The shared registry; null until one is installed.
    static BVImageManager* instance();
    // Makes `manager` (null allowed) the shared registry, releasing the previous one. Nothing is
    // loaded: the registry stays as it is until images are loaded into it.
    static void setInstance(std::shared_ptr<BVImageManager> manager);

    // Loads the image resource `name` and registers it under `identifier`. Does nothing here:
    // only a subclass knows the resources. A resource that does not exist registers nothing.
    virtual void loadImageWithName(const QString& name, const QString& identifier);
    // The image registered under the identifier; null when none is.
    std::shared_ptr<BVImage> imageWithIdentifier(const QString& identifier) const;
    // A new anonymous copy of the image resource `name` tinted with the registered colour
    // `colorIdentifier` (an unknown colour leaves it untinted); null when the resource does not
    // exist. Null here: only a subclass knows the resources.
    virtual std::shared_ptr<BVImage> tintedImageWithName(const QString& name,
                                                         const QString& colorIdentifier);

protected:
    // Stores `image` under `identifier`, replacing an earlier entry; a null image is ignored.
    void registerImage(const QString& identifier, std::shared_ptr<BVImage> image);

private:
    QHash<QString, std::shared_ptr<BVImage>> imagesByIdentifier_;
};
