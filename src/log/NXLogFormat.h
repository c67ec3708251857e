// NXLogFormat: renders the printf-like formats of the HTTP code's reports: "%@" takes a string (or
// a class name), "%p" an object's address, "%i" and "%d" integers, "%qu"/"%llu"/"%lu"/"%hu"
// unsigned ones, "%x" hexadecimal, "%%" a percent sign. A directive without an argument stays as written.
#pragma once

#include <QString>

#include <cstdint>
#include <type_traits>
#include <vector>

class NXLogFormat {
public:
    NXLogFormat() = delete;

    template<class... Args>
    static QString format(const char* format, const Args&... args)
    {
        std::vector<QString> texts;
        texts.reserve(sizeof...(Args));
        (texts.push_back(text(args)), ...);
        return render(format, texts);
    }

    static QString render(const char* format, const std::vector<QString>& arguments);

private:
    static QString text(const QString& value) { return value; }
    static QString text(const char* value) { return QString::fromUtf8(value); }
    static QString text(const void* value)
    {
        return QStringLiteral("0x") + QString::number(quintptr(value), 16);
    }
    template<class T>
    static QString text(const T& value)
    {
        if constexpr (std::is_pointer_v<T>)
            return text(static_cast<const void*>(value));
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return QString::number(static_cast<std::conditional_t<std::is_signed_v<T>, int64_t,
                                                                   uint64_t>>(value));
        else
            return QString(value);
    }
};
