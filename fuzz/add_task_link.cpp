// Fuzz target of the add-task link reader and the e-mail texts: any text answers without fault;
// a link that is read has a name and a priority word's code; a name and notes written into a
// link read back as their fitted forms; and a name in the HTML body never becomes markup.
#include "core/Log.h"
#include "model/BVEmailManager.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    const QString text
        = QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    if (const auto link = BVEmailManager::readAddTaskUrl(text)) {
        if (link->name.isEmpty() || link->priority < 0 || link->priority > 4)
            std::abort();
        const auto again = BVEmailManager::readAddTaskUrl(
            BVEmailManager::addTaskLinkForTaskWithName(link->name, link->notes));
        if (!again || again->name != link->name || again->notes != link->notes)
            std::abort();
    }

    // Reading fits outside text to what a task holds (no control characters, one line, a bound
    // length), so any text comes back as exactly its fitted form, or not at all when that is empty.
    if (!text.isEmpty()) {
        const auto back = BVEmailManager::readAddTaskUrl(
            BVEmailManager::addTaskLinkForTaskWithName(text, text));
        const QString name = BVEmailManager::fittedName(text);
        if (name.isEmpty() ? back.has_value()
                           : (!back || back->name != name
                              || back->notes != BVEmailManager::fittedNotes(text)
                              || back->due.isValid()))
            std::abort();
    }

    const QString html = BVEmailManager::htmlEmailBodyForTaskWithName(text, text);
    const qsizetype open = html.indexOf(QStringLiteral("<span>"));
    const qsizetype close = html.lastIndexOf(QStringLiteral("</span></a></div>"));
    if (open < 0 || close < open)
        std::abort();
    const QString shown = html.mid(open + 6, close - open - 6);
    if (shown.contains(u'<') || shown.contains(u'>'))
        std::abort();
    return 0;
}
