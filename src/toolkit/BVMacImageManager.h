// BVMacImageManager: the image registry of the interface, which loads the application's drawn
// images by name.
#pragma once

#include "values/BVImageManager.h"

class BVMacImageManager : public BVImageManager {
public:
    BVMacImageManager() = default;

    // Registers the application image `name` as a BVMacImage under the identifier, replacing an
    // earlier entry; a name without an image file registers nothing and reports nothing. The
    // file is read and drawn when the image is first used.
    void loadImageWithName(const QString& name, const QString& identifier) override;
    // The application image tinted with the shared colour registry's colour.
    std::shared_ptr<BVImage> tintedImageWithName(const QString& name,
                                                 const QString& colorIdentifier) override;
};
