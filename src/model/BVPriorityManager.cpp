/*
 * Turns a priority from 0 to 4 into its icons, its chooser item and its name. The first call that
 * needs icons or choices runs build(), which loads the images under identifiers derived from the
 * priority, fetches them back and keeps the result in a function-local static. Names go their own
 * way and are looked up on each call.
 */
#include "model/BVPriorityManager.h"

#include "values/BVImageManager.h"
#include "values/EXLocalizable.h"

#include <QVariant>

namespace {

const char* const kNameKeys[BVPriorityManager::kPriorityCount] = {"Critical", "High", "Medium",
                                                                   "Low", "Trivial"};

// Priority p shows image number 4 - p: the image numbers count how important a task is.
QString imageNumber(int64_t priority)
{
    return QString::number(BVPriorityManager::kPriorityCount - 1 - priority);
}

// Priority 0 gives "Priority4" here, "Priority4Small" for the small icon and the image name
// "priority4-small".
QString iconIdentifier(int64_t priority)
{
    return QStringLiteral("Priority") + imageNumber(priority);
}

QString smallIconIdentifier(int64_t priority)
{
    return iconIdentifier(priority) + QStringLiteral("Small");
}

// Both sizes come from the one small image.
QString imageName(int64_t priority)
{
    return QStringLiteral("priority") + imageNumber(priority) + QStringLiteral("-small");
}

struct Vocabulary {
    BVImageMap icons;
    BVImageMap smallIcons;
    std::shared_ptr<EXChoiceList> choices;
};

Vocabulary build()
{
    const int64_t count = BVPriorityManager::kPriorityCount;
    BVImageManager* images = BVImageManager::instance();
    if (images) {
        for (int64_t p = 0; p < count; ++p)
            images->loadImageWithName(imageName(p), iconIdentifier(p));
        for (int64_t p = 0; p < count; ++p)
            images->loadImageWithName(imageName(p), smallIconIdentifier(p));
    }
    Vocabulary v;
    for (int64_t p = 0; p < count; ++p) {
        // A null is appended rather than skipped, so that position p in either map remains
        // priority p.
        v.icons.append(images ? images->imageWithIdentifier(iconIdentifier(p)) : nullptr);
        v.smallIcons.append(images ? images->imageWithIdentifier(smallIconIdentifier(p)) : nullptr);
    }
    v.choices = std::make_shared<EXChoiceList>();
    for (int64_t p = 0; p < count; ++p)
        v.choices->addItemWithTitle(BVPriorityManager::stringFromPriority(p), p,
                                    QVariant(qint64(p)));
    return v;
}

const Vocabulary& vocabulary()
{
    static const Vocabulary v = build();
    return v;
}

} // namespace

const BVImageMap& BVPriorityManager::iconMap()
{
    return vocabulary().icons;
}

const BVImageMap& BVPriorityManager::smallIconMap()
{
    return vocabulary().smallIcons;
}

std::shared_ptr<EXChoiceList> BVPriorityManager::choiceSet()
{
    return vocabulary().choices;
}

// Must not use vocabulary(): build() calls this while that static is still being initialised, and
// entering the initialisation again is undefined behaviour.
QString BVPriorityManager::stringFromPriority(int64_t priority)
{
    if (priority < 0 || priority >= kPriorityCount)
        return QString();
    return EXLocalizable::localize(QLatin1String(kNameKeys[priority]));
}
