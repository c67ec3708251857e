// Plain text to tasks: one task per usable line, list markers, line breaks of every kind, and
// text files in the encodings they come in.
#include "model/BVPlainTextTaskImporter.h"

#include "ObjectManagerFixture.h"

#include <QDir>
#include <QFile>

namespace {

// Reduces tasks to their names in list order, so that one comparison checks the count, the order
// and the text together.
QStringList names(const std::vector<std::shared_ptr<BVTask>>& tasks)
{
    QStringList result;
    for (const auto& task : tasks)
        result.append(task->name());
    return result;
}

using PlainTextImportTest = ObjectManagerTest;

} // namespace

TEST_F(PlainTextImportTest, EachUsableLineBecomesOneTask)
{
    struct Case {
        QString text;
        QStringList names;
    };
    // At most one leading marker goes: "--x" keeps its second dash and "* - Pay rent" its inner
    // one. Lines of one or two characters, such as "*" and "-x", stay whole. Blanks inside a name
    // survive, while those at its ends are trimmed, wide and non-breaking ones included.
    const Case cases[] = {
        {QStringLiteral("- Buy milk\n\n+ Call Ann"), {"Buy milk", "Call Ann"}},
        {QStringLiteral("--x"), {"-x"}},
        {QStringLiteral("-x"), {"-x"}},
        {QStringLiteral("*"), {"*"}},
        {QStringLiteral("***"), {"**"}},
        {QStringLiteral("    "), {}},
        {QStringLiteral("* - Pay rent"), {"- Pay rent"}},
        {QStringLiteral("+ \t\u00a0Tabbed  away\t"), {"Tabbed  away"}},
        {QStringLiteral("\t \u3000Wide blank\u2003"), {"Wide blank"}},
        {QStringLiteral("a\r\nb\rc\n"), {"a", "b", "c"}},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\u000be\u000cf"),
         {"a", "b", "c", "d", "e", "f"}},
        {QStringLiteral("\n\r\n \n"), {}},
        {QStringLiteral("\u65e5\u672c\u8a9e \U0001F600"), {"\u65e5\u672c\u8a9e \U0001F600"}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(BVPlainTextTaskImporter::importTasksFromString(c.text)), c.names)
            << qPrintable(c.text);
}

TEST_F(PlainTextImportTest, TasksAreNewAndUnsavedInMiscellaneousAndToDos)
{
    // Three strings give three tasks by another route than one each: the second holds two lines,
    // and the third is blank and gives none.
    const auto tasks = BVPlainTextTaskImporter::importTasksFromStrings(
        {QStringLiteral("  - Buy milk \t"), QStringLiteral("Call Ann\nWrite Bob"),
         QStringLiteral("\t")});
    EXPECT_EQ(names(tasks), QStringList({"Buy milk", "Call Ann", "Write Bob"}));
    for (const auto& task : tasks) {
        // An id of 0 marks a task that has no row yet. The count below confirms that importing
        // leaves saving to the caller.
        EXPECT_EQ(task->oid(), 0);
        EXPECT_EQ(task->projectRef(), miscellaneousId);
        EXPECT_EQ(task->categoryRef(), toDosId);
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bv_task")), 0);
}

TEST_F(PlainTextImportTest, FilesAreReadInTheirEncoding)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList names;
    };
    const QString cafe = QString::fromUtf8("Caf\u00e9 \u20ac5");
    // Builds the bytes by hand, mark first, so the result does not depend on the byte order of the
    // machine. The euro sign U+20AC becomes 20 AC in big-endian and AC 20 in little-endian.
    auto utf16 = [](const QString& text, bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        return bytes;
    };
    // The literal "\x80" "5" is split because a hex escape would otherwise swallow the 5 as
    // another digit. The binary case passes its length, 12, since a plain C string would end at
    // the first zero byte.
    const Case cases[] = {
        {"UTF-8", cafe.toUtf8() + "\n- Tea", {cafe, "Tea"}},
        {"UTF-8 with its mark", "\xef\xbb\xbf" + cafe.toUtf8(), {cafe}},
        {"UTF-16 little-endian", utf16(cafe + "\r\nTea", false), {cafe, "Tea"}},
        {"UTF-16 big-endian", utf16(cafe, true), {cafe}},
        {"Windows-1252", QByteArray("Caf\xe9 \x80" "5\n\x93Quoted\x94"),
         {cafe, QString::fromUtf8("\u201cQuoted\u201d")}},
        {"binary data", QByteArray("PK\x03\x04\0\0\x14\0text", 12), {}},
        {"empty", QByteArray(), {}},
    };
    const QString path = QDir::home().filePath(QStringLiteral("tasks.txt"));
    for (const Case& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(names(BVPlainTextTaskImporter::importTasksFromFile(path)), c.names) << c.what;
    }

    EXPECT_TRUE(BVPlainTextTaskImporter::importTasksFromFile(
                    QDir::home().filePath(QStringLiteral("missing.txt")))
                    .empty());
    EXPECT_TRUE(BVPlainTextTaskImporter::importTasksFromFile(QDir::homePath()).empty());
    QFile huge(path);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
    huge.write("Too much\n");
    // One byte above the limit is the smallest size that has to be refused.
    ASSERT_TRUE(huge.resize(BVPlainTextTaskImporter::kLargestFile + 1));
    huge.close();
    EXPECT_TRUE(BVPlainTextTaskImporter::importTasksFromFile(path).empty());
}
