/*
 * Keeps a list of image names and a parallel list of images, in which a null image marks an entry
 * that is not loaded. Adding or replacing names touches no image resource; reading an image goes
 * through loadImageAtIndex, which fills the slot. Both lists change together, so an index checked
 * against imageCount() is valid in either.
 */
#include "toolkit/EXImageMap.h"

#include "core/Log.h"

void EXImageMap::addImageNamed(const QString& name)
{
    imageNames_.append(name);
    images_.append(platform::Image());
}

void EXImageMap::addImagesFromMap(const EXImageMap& other)
{
    // Through a copy: `other` may be this map.
    const QStringList names = other.imageNames_;
    for (const QString& name : names)
        addImageNamed(name);
}

void EXImageMap::setImagesNames(const QStringList& names)
{
    imageNames_ = names;
    images_ = QList<platform::Image>(names.size());
}

QString EXImageMap::nameForImageAtIndex(int64_t index) const
{
    return index >= 0 && index < imageCount() ? imageNames_.at(index) : QString();
}

platform::Image EXImageMap::imageAtIndex(int64_t index)
{
    if (index < 0 || index >= imageCount())
        return platform::Image();
    loadImageAtIndex(index);
    return images_.at(index);
}

void EXImageMap::loadImageAtIndex(int64_t index)
{
    // A loaded entry stops here and is not looked up again; a failed one stays null, so the next
    // call tries it again.
    if (index < 0 || index >= imageCount() || !images_.at(index).isNull())
        return;
    const platform::Image image = platform::Image::named(imageNames_.at(index));
    if (image.isNull()) {
        platform::log(QStringLiteral("WARNING: Could not load image '%1' in image map '%2'")
                          .arg(imageNames_.at(index), name_));
        return;
    }
    images_[index] = image;
}

void EXImageMap::loadAllImages()
{
    for (int64_t i = 0; i < imageCount(); ++i)
        loadImageAtIndex(i);
}

const QList<platform::Image>& EXImageMap::images()
{
    loadAllImages();
    return images_;
}
