// BVImage: a named image as the platform-neutral layers see it: only the identifier it is
// registered under. The toolkit's subclass adds the image that can be drawn. Also BVImageMap, the
// positional icon lists of the vocabularies.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class BVImage {
public:
    // A null identifier makes an anonymous image, one that no registry holds.
    explicit BVImage(const QString& identifier = QString()) : identifier_(identifier) {}
    virtual ~BVImage() = default;
    BVImage(const BVImage&) = delete;
    BVImage& operator=(const BVImage&) = delete;

    const QString& identifier() const { return identifier_; }

private:
    const QString identifier_;
};

// Icons indexed by a code (an indicator, a priority, a status plus 1). A slot whose image was
// never registered holds null, so every later slot keeps its index.
using BVImageMap = QList<std::shared_ptr<BVImage>>;

// The map's entry at `index`; null for an index outside the map or an empty slot, which draws
// nothing.
inline std::shared_ptr<BVImage> BVImageMapEntry(const BVImageMap& map, int64_t index)
{
    return index >= 0 && index < map.size() ? map.at(index) : nullptr;
}
