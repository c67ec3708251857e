/*
 * Exercises small helpers that don't depend on one another: digests, the text table, version and
 * device queries, a two-way map, random numbers, error codes and bit toggling. Most checks compare
 * a direct call with a fixed result. The environment case differs in that it works on process-wide
 * state, setting the application version and flags and reading them back through the helpers. The
 * error case leans on the text table, since descriptions are looked up there.
 */
#include "values/BVError.h"
#include "values/BVLocalizable.h"
#include "values/EXApplication.h"
#include "values/EXBimap.h"
#include "values/EXBitmaskFactory.h"
#include "values/EXDevice.h"
#include "values/EXLocalizable.h"
#include "values/EXMD5Signature.h"
#include "values/EXRandomGenerator.h"
#include "values/EXSHA1Signature.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Signature, DigestsMatchTheStandardVectors)
{
    // Digests are taken over the UTF-8 bytes and written as lower-case hex. The texts are QStrings
    // so that the last one can hold a NUL: its length of 7 is given explicitly, and its digests
    // equal those of "abc".
    const struct {
        QString text;
        const char *md5, *sha1;
    } cases[] = {
        {QLatin1String(""), "d41d8cd98f00b204e9800998ecf8427e",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QStringLiteral("abc"), "900150983cd24fb0d6963f7d28e17f72",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QStringLiteral("The quick brown fox jumps over the lazy dog"),
         "9e107d9d372bb6826bd81d3542a419d6", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {QStringLiteral("Grüße, 東京"), "9ce6fce9f86269efc266f723781243ed",
         "be4317d3f65b81a6f98bf8962629bfbad30a3ed8"},
        // Up to the first NUL character.
        {QString::fromUtf8("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EXMD5Signature::hexSignatureForString(c.text), c.md5) << qPrintable(c.text);
        EXPECT_EQ(EXSHA1Signature::hexSignatureForString(c.text), c.sha1) << qPrintable(c.text);
    }
    // The raw digests have 16 and 20 bytes, half as long as their hex forms.
    EXPECT_EQ(EXMD5Signature::signatureForString("abc").size(), 16);
    EXPECT_EQ(EXSHA1Signature::signatureForString("abc").size(), 20);
    // The length is passed because the data begins with a NUL, which would otherwise end it at
    // once. Small bytes keep their leading zero, so 0x0f becomes "0f".
    EXPECT_EQ(EXSignature::hexString(QByteArray("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(Localizable, TextsComeFromTheTableAndMissingKeysShowTheKey)
{
    // The lookup tries the table, then the given fallback, then shows the key. An empty fallback
    // counts as none, and a fallback never hides a text that the table has.
    EXPECT_EQ(EXLocalizable::localize("DueTomorrow"), "Due Tomorrow");
    EXPECT_EQ(EXLocalizable::localize("NoSuchKey"), "NoSuchKey");
    EXPECT_EQ(EXLocalizable::localize("NoSuchKey", "Fallback"), "Fallback");
    EXPECT_EQ(EXLocalizable::localize("NoSuchKey", ""), "NoSuchKey");
    EXPECT_EQ(EXLocalizable::localize("DueTomorrow", "Fallback"), "Due Tomorrow");

    // The shipped table is well formed and has each key once.
    QStringList problems;
    const auto table = EXLocalizable::parseTable(EXLocalizable::englishTable(), &problems);
    EXPECT_GT(table.size(), 10);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));

    // Comments and blank lines are skipped, and blanks and the carriage return around key and
    // value are trimmed. "B=x=y" splits at its first "=". Three lines are reported: the one
    // without "=", the one without a key, and the second "A", whose value still replaces the
    // first.
    const auto sample = EXLocalizable::parseTable("# comment\n\n A = one \\n two\\\\ \r\n"
                                                  "B=x=y\nno equals sign\n= no key\nA = again\n",
                                                  &problems);
    EXPECT_EQ(sample.value("A"), "again");
    EXPECT_EQ(sample.value("B"), "x=y");
    // Parsed by itself because "again" replaced this value in the sample. The written \n becomes a
    // line break and the doubled backslash a single one.
    EXPECT_EQ(EXLocalizable::parseTable("A = one \\n two\\\\ ").value("A"), "one \n two\\");
    EXPECT_EQ(problems.size(), 3) << qPrintable(problems.join('\n'));
}

TEST(Localizable, LocalizableNamesAndCollation)
{
    EXPECT_EQ(EXLocalizable::localizableNameForKey("ToDos"), "${ToDos}");
    EXPECT_EQ(BVLocalizable::localizableName("ToDos"), "${ToDos}");
    EXPECT_EQ(EXLocalizable::keyFromLocalizableName("${ToDos}"), "ToDos");
    EXPECT_EQ(EXLocalizable::keyFromLocalizableName("${a}"), "a");
    // A name needs "$", both braces and at least one character between them; anything else gives a
    // null key.
    for (const char* notAName : {"$ToDos}", "${}", "{ToDos}", "${ToDos", "ToDos", ""})
        EXPECT_TRUE(BVLocalizable::keyFromLocalizableName(notAName).isNull()) << notAName;
    // A wrapped key is looked up, an unknown one is shown without its wrapping, and text that is
    // no name passes through unchanged.
    EXPECT_EQ(BVLocalizable::localizeName("${ToDos}"), "To-Dos");
    EXPECT_EQ(EXLocalizable::localizeName("${Unknown}"), "Unknown");
    EXPECT_EQ(EXLocalizable::localizeName("Groceries"), "Groceries");

    EXPECT_EQ(EXLocalizable::collationForString("Élan"), "elan");
    EXPECT_EQ(EXLocalizable::collationForString("Ärger über Crème Brûlée"),
              "arger uber creme brulee");
    // Folding lowers the case and drops accents, but "ß" is a letter of its own and is not spelled
    // out as "ss".
    EXPECT_EQ(EXLocalizable::collationForString("Straße"), "straße");
    // Lowering follows the locale: Turkish turns "I" into a dotless "ı", so the same word gets
    // different keys in the two languages.
    EXPECT_EQ(EXLocalizable::collationForString("ISTANBUL", QLocale("tr_TR")), "ıstanbul");
    EXPECT_EQ(EXLocalizable::collationForString("ISTANBUL", QLocale("en_US")), "istanbul");
    EXPECT_TRUE(EXLocalizable::collationForString(QString()).isNull());
}

TEST(Environment, VersionsFlagsAndDevice)
{
    const struct {
        const char* version;
        int64_t major, minor, build;
    } cases[] = {{"3.2", 3, 2, 0}, {"7", 7, 0, 0}, {"10.4.17", 10, 4, 17}, {"2.0b3.1", 2, 0, 1}};
    // Missing parts count as 0. In "2.0b3.1" the parts are "2", "0b3" and "1", and the middle one
    // is read up to its first non-digit, giving 0.
    for (const auto& c : cases) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.version));
        EXPECT_EQ(NXEnvironment::applicationVersion(), c.version);
        EXPECT_EQ(NXEnvironment::applicationMajorVersionNumber(), c.major) << c.version;
        EXPECT_EQ(NXEnvironment::applicationMinorVersionNumber(), c.minor) << c.version;
        EXPECT_EQ(NXEnvironment::applicationBuildVersionNumber(), c.build) << c.version;
    }
    // Clearing the version brings back the built-in one and also removes the value left by the
    // loop.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_FALSE(NXEnvironment::applicationVersion().isEmpty()); // the built version

    EXPECT_FALSE(NXEnvironment::isDesktop());
    NXEnvironment::setDesktop(true);
    EXPECT_TRUE(NXEnvironment::isDesktop());

    // Holds only if the tests run with en_US as the user's locale.
    EXPECT_EQ(NXEnvironment::userLocaleIdentifier(), "en_US");
    EXPECT_TRUE(NXEnvironment::userLanguageCode().startsWith("en"));
    EXPECT_FALSE(EXDevice::deviceName().isEmpty());
    EXPECT_FALSE(EXDevice::iOS7OrLater());

    EXApplication& application = EXApplication::sharedApplication();
    EXPECT_EQ(&application, &EXApplication::sharedApplication());
    EXPECT_FALSE(application.running());
    application.setRunning(true);
    // Asking for the shared object again shows that the flag was set on the one instance, not on a
    // copy.
    EXPECT_TRUE(EXApplication::sharedApplication().running());
    EXPECT_EQ(application.backgroundTaskCount(), 0);
}

TEST(Bimap, KeepsBothDirectionsInStep)
{
    // The key type comes first in the template, but setObject() takes the object first and the key
    // second.
    EXBimap<int64_t, QString> map;
    map.setObject("low", 1);
    map.setObject("high", 2);
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.objectForKey(1), "low");
    EXPECT_EQ(map.keyForObject("high"), 2);
    EXPECT_EQ(map.objectForKey(3), std::nullopt);

    // Re-pairing a key or an object leaves no stale partner behind.
    map.setObject("lowest", 1);
    EXPECT_EQ(map.keyForObject("low"), std::nullopt);
    EXPECT_EQ(map.keyForObject("lowest"), 1);
    // "high" moves from key 2 to key 5, so key 2 must vanish. The count stays at 2 because each
    // re-pairing replaces an old pair.
    map.setObject("high", 5);
    EXPECT_EQ(map.objectForKey(2), std::nullopt);
    EXPECT_EQ(map.keyForObject("high"), 5);
    EXPECT_EQ(map.count(), 2);

    map.removeObjectForKey(5);
    EXPECT_EQ(map.keyForObject("high"), std::nullopt);
    // Removing a key that isn't there changes nothing.
    map.removeObjectForKey(42);
    EXPECT_EQ(map.count(), 1);
    map.removeAllObjects();
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.keyForObject("lowest"), std::nullopt);
}

TEST(RandomGenerator, ValuesLieInTheOpenIntervalAndSpreadEvenly)
{
    EXRandomGenerator generator;
    std::vector<int> tokenCharacters(36, 0);
    double sum = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const double value = generator.randomValue();
        // These bounds must be ASSERTs, since the value picks an index below: 1.0 would give 36,
        // one past the last counter. At the upper bound 36 * value is just under 36, which gives
        // index 35.
        ASSERT_GT(value, 0.0);
        ASSERT_LE(value, 0.99999988);
        sum += value;
        ++tokenCharacters[size_t(std::floor(36 * value))];
        // Scaling by 8999 and adding 1000 keeps the code at four digits: a value near 0 gives
        // 1000, and the upper bound rounds to 8999 and gives 9999.
        const long code = std::lround(value * 8999) + 1000;
        ASSERT_GE(code, 1000);
        ASSERT_LE(code, 9999);
    }
    // The mean of 100000 even draws strays by about 0.001, so 0.01 leaves ample room for chance.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    // Each of the 36 counters should be near 2778. The margin of 15 percent, about 417, is roughly
    // eight times the usual spread.
    for (int count : tokenCharacters)
        EXPECT_NEAR(count, kDraws / 36.0, kDraws / 36.0 * 0.15);
}

TEST(RandomGenerator, GeneratorsMadeAtTheSameMomentDoNotRepeatEachOther)
{
    // Seeded from the clock in whole seconds, these would draw the same sequence, and so the same
    // pairing codes and trusted tokens.
    std::vector<double> first, second;
    // Both are made back to back, before either draws, so they share the same clock second.
    // Sixteen draws are compared as a whole, so a single chance match does no harm.
    EXRandomGenerator a, b;
    for (int i = 0; i < 16; ++i) {
        first.push_back(a.randomValue());
        second.push_back(b.randomValue());
    }
    EXPECT_NE(first, second);
    // Made after the others have drawn, and compared from its own first draw.
    EXRandomGenerator c;
    std::vector<double> third;
    for (int i = 0; i < 16; ++i)
        third.push_back(c.randomValue());
    EXPECT_NE(first, third);
}

TEST(Error, CodesDescribeThemselvesThroughTheTextTable)
{
    const BVError passwords = BVError::errorWithCode(1);
    EXPECT_EQ(BVError::domain(), "BVBrivanta");
    EXPECT_EQ(passwords.code(), 1);
    EXPECT_EQ(passwords.localizedDescription(),
              EXLocalizable::localize("CreateUserErrorPasswordsDoNotMatch"));
    EXPECT_EQ(passwords.localizedFailureReason(),
              EXLocalizable::localize("CreateUserErrorPasswordsDoNotMatchDescription"));
    // Codes 1 to 6 are the known ones; each needs a description of its own and a reason.
    for (int64_t code = 1; code <= 6; ++code) {
        const BVError error(code);
        EXPECT_NE(error.localizedDescription(), "Unknown Error") << code;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty()) << code;
    }
    // Code 5 uses one text for both description and reason.
    EXPECT_EQ(BVError(5).localizedDescription(), BVError(5).localizedFailureReason());

    // Codes outside 1 to 6 share one generic text, whether they lie above, below or come from
    // unknownError(), whose code is -1.
    for (const BVError& unknown : {BVError(7), BVError(0), BVError::unknownError()}) {
        EXPECT_EQ(unknown.localizedDescription(), "Unknown Error");
        EXPECT_EQ(unknown.localizedFailureReason(),
                  "An unknown error occured, please contact our support team.");
    }
    EXPECT_EQ(BVError::unknownError().code(), -1);

    // The application's errors are the one error type's domain "BVBrivanta".
    const platform::Error& asError = passwords;
    EXPECT_EQ(asError.domain(), "BVBrivanta");
    EXPECT_EQ(asError.code(), 1);
    EXPECT_EQ(asError.localizedDescription(), passwords.localizedDescription());

    // Starts from a code other than 4 so that the assignment shows.
    BVError out(0);
    BVError::setError(&out, 4);
    EXPECT_EQ(out.code(), 4);
    BVError::setError(nullptr, 4); // no out-argument: nothing happens
}

TEST(BitmaskFactory, TogglesBitsZeroToThirty)
{
    // The second argument is a bit's position. 5 is binary 101, so toggling bit 0 gives 100, which
    // is 4, and toggling it again restores 5.
    EXPECT_EQ(EXBitmaskFactory::bitmask(5, 0), 4);
    EXPECT_EQ(EXBitmaskFactory::bitmask(4, 0), 5);
    EXPECT_EQ(EXBitmaskFactory::bitmask(0, 30), int64_t(1) << 30);
    // Positions outside 0 to 30 leave the mask as it is. 64 must not wrap round to bit 0, which
    // would give 4.
    EXPECT_EQ(EXBitmaskFactory::bitmask(5, 31), 5);
    EXPECT_EQ(EXBitmaskFactory::bitmask(5, -1), 5);
    EXPECT_EQ(EXBitmaskFactory::bitmask(5, 64), 5);
}
