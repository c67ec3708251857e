// EXImageMap: a named, ordered list of application images, each loaded on first use.
#pragma once

#include "platform/Image.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The name list and the image list always have one length; an image not yet loaded (or that
// the application lacks) is a null image. Main thread only.
class EXImageMap {
public:
    explicit EXImageMap(const QString& name = QString()) : name_(name) {}

    // The map of that name in the default collection; null when none.
    static std::shared_ptr<EXImageMap> imageMapNamed(const QString& name);

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    // Appends a name, its image not loaded.
    void addImageNamed(const QString& name);
    // Appends every name of `other` in order; its loaded images are not taken over.
    void addImagesFromMap(const EXImageMap& other);
    // Replaces the names; every image becomes not loaded. An empty list empties the map, which
    // can grow again.
    void setImagesNames(const QStringList& names);
    const QStringList& imageNames() const { return imageNames_; }
    // The same as setImagesNames, so that the two lists never differ in length.
    void setImageNames(const QStringList& names) { setImagesNames(names); }

    int64_t imageCount() const { return imageNames_.size(); }
    // Null for an index outside the map.
    QString nameForImageAtIndex(int64_t index) const;
    // Loads the image when needed; null for an index outside the map or a missing image.
    platform::Image imageAtIndex(int64_t index);
    // Loads entry `index` if it is not loaded yet; a missing image logs
    // "WARNING: Could not load image '<name>' in image map '<map>'" on every attempt.
    void loadImageAtIndex(int64_t index);
    void loadAllImages();
    // All images, loaded first; missing ones are null images.
    const QList<platform::Image>& images();

private:
    QString name_;
    QStringList imageNames_;
    QList<platform::Image> images_;
};
