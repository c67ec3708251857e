/*
 * Checks field descriptors, locators, object copies and the LRU cache on objects in memory,
 * without a database. A descriptor describes a class's fields and carries its tag; the tag and an
 * object's id form the locator, which also serves as the cache key. Copies matter to the cache
 * because it hands out copies and keeps its own instance to itself.
 */
#include "storage/EXLRUCache.h"

#include "StorageFixture.h"

#include <unordered_set>

TEST(Descriptor, BaseFieldsFlagsAndFullTextCount)
{
    TestItemDescriptor descriptor;
    ASSERT_GE(descriptor.countFields(), 6);
    EXPECT_EQ(descriptor.fieldAtIndex(0).name(), "oid");
    EXPECT_TRUE(descriptor.fieldAtIndex(0).unique());
    EXPECT_TRUE(descriptor.fieldAtIndex(0).indexed()) << "unique implies indexed";
    EXPECT_EQ(descriptor.fieldAtIndex(1).name(), "created");
    EXPECT_EQ(descriptor.fieldAtIndex(2).name(), "modified");
    EXPECT_EQ(descriptor.fieldAtIndex(3).name(), "master_id");
    EXPECT_EQ(descriptor.countFullTextIndexedFields(), 2);
    descriptor.addFieldWithNameTypeFullTextIndexed("extra", EXFieldTypeString, true);
    EXPECT_EQ(descriptor.countFullTextIndexedFields(), 3) << "recomputed after adding a field";

    // The bare base class has tag 0 and cannot create instances, so callers of createTransient
    // have to expect null.
    EXPersistentObjectDescriptor base;
    EXPECT_EQ(base.name(), "persistent_object");
    EXPECT_EQ(base.tag(), 0);
    EXPECT_EQ(base.createTransient(), nullptr);
    EXPECT_FALSE(base.isSynced());
    EXPECT_TRUE(descriptor.isSynced());
}

TEST(Descriptor, LocatorsNameOnlyStoredObjectsOfTaggedClasses)
{
    TestItem item;
    EXPECT_FALSE(item.locator()) << "unsaved";
    item.setOid(42);
    ASSERT_TRUE(item.locator());
    EXPECT_EQ(*item.locator(), (EXLocator{5, 42}));
    // An id alone is not enough: this object has one, but its class gives no tag to build a
    // locator from.
    EXSyncedObject untagged;
    untagged.setOid(42);
    EXPECT_FALSE(untagged.locator());

    const EXLocator a{3, 42}, b{3, 42};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // For {3, 42} this is 4203. Tags of 100 and more can collide, as {103, 42} and {3, 43} both
    // give 4303, so equality still has to compare both parts.
    EXPECT_EQ(a.hash(), size_t(42 * 100 + 3));
    EXPECT_EQ(a.description(), "EXLocator<3, 42>");
    EXPECT_EQ(std::unordered_set<EXLocator>({a, b, EXLocator{4, 42}}).size(), 2u);
}

TEST(Descriptor, CopiesKeepEveryValue)
{
    TestItem item;
    item.setOid(7);
    item.setMasterId(70);
    item.name = "copy me";
    item.tags = QStringList{"x"};
    auto copy = std::dynamic_pointer_cast<TestItem>(item.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->oid(), 7);
    EXPECT_EQ(copy->masterId(), 70);
    EXPECT_EQ(copy->name, "copy me");
    EXPECT_EQ(copy->tags, item.tags);

    TestItem other;
    other.setOid(9);
    // Everything but the id is taken over, so the target stays the object with id 9.
    other.copyValuesFromObjectOmittingId(item);
    EXPECT_EQ(other.oid(), 9);
    EXPECT_EQ(other.name, "copy me");
}

TEST(LRUCache, DropsTheLeastRecentlyUsedAndHandsOutCopies)
{
    EXLRUCache cache(2);
    TestItem a, b, c;
    a.name = "A";
    b.name = "B";
    c.name = "C";
    cache.addObject(a, {5, 1});
    cache.addObject(b, {5, 2});
    // This lookup counts as a use. It makes B the oldest entry, so adding C to a cache of two
    // drops B and not A.
    auto hit = std::dynamic_pointer_cast<TestItem>(cache.objectForKey({5, 1}));
    ASSERT_TRUE(hit);
    hit->name = "changed";
    cache.addObject(c, {5, 3});
    EXPECT_EQ(cache.objectForKey({5, 2}), nullptr) << "B was least recently used";
    auto again = std::dynamic_pointer_cast<TestItem>(cache.objectForKey({5, 1}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "A") << "callers never share the cached instance";
    cache.removeObjectWithKey({5, 1});
    EXPECT_EQ(cache.objectForKey({5, 1}), nullptr);
    EXPECT_NE(cache.objectForKey({5, 3}), nullptr);
}
