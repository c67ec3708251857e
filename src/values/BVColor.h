// BVColor: a named colour as the platform-neutral layers see it: only the identifier it is
// registered under. The toolkit's subclass adds the colour that can be drawn.
#pragma once

#include <QString>

class BVColor {
public:
    // A null identifier makes an anonymous colour, one that no registry holds.
    explicit BVColor(const QString& identifier = QString()) : identifier_(identifier) {}
    virtual ~BVColor() = default;
    BVColor(const BVColor&) = delete;
    BVColor& operator=(const BVColor&) = delete;

    const QString& identifier() const { return identifier_; }

private:
    const QString identifier_;
};
