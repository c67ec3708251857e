// NXLogText: makes message text safe to write to a terminal or a log file, where text that came
// from a peer (request paths, header bytes) must not carry escape sequences or forged lines.
#pragma once

#include <QString>

class NXLogText {
public:
    NXLogText() = delete;

    // `text` with every control character but tab (C0, DEL and C1) written as a visible escape
    // such as "\x1b"; one newline that ends the text stays as it is. A text without control
    // characters comes back unchanged (the same shared string).
    static QString escapingControlCharacters(const QString& text);
};
