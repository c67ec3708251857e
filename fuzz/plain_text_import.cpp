// Fuzz target of the plain-text import: any bytes decode as a file would, and every task name
// made from the text is non-empty, holds no line break and has no blank or tab at either end.
#include "model/BVPlainTextTaskImporter.h"

#include <cstdint>
#include <cstdlib>

namespace {

using Importer = BVPlainTextTaskImporter;

void checkNames(const QString& text)
{
    const QStringList names = Importer::taskNamesFromString(text);
    qsizetype breaks = 0;
    for (const QChar c : text)
        breaks += Importer::isLineBreak(c);
    if (names.size() > breaks + 1)
        std::abort();
    for (const QString& name : names) {
        if (name.isEmpty() || Importer::isBlankOrTab(name.front())
            || Importer::isBlankOrTab(name.back()))
            std::abort();
        for (const QChar c : name)
            if (Importer::isLineBreak(c))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkNames(QString::fromUtf8(bytes));
    const QString fileText = BVPlainTextTaskImporter::textFromFileData(bytes);
    const char* mark = "\xef\xbb\xbf";
    if (bytes.startsWith(mark) && !bytes.mid(3).startsWith(mark)
        && fileText.startsWith(QChar(0xFEFF)))
        std::abort(); // the byte-order mark is not part of the text
    checkNames(fileText);
    return 0;
}
