// EXXMLDateFormatter: the one form of a point in time in the XML files, "yyyy-MM-dd'T'HH:mm:ss'Z'"
// in UTC with en_US conventions, written and read through one shared ICU formatter.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <memory>
#include <mutex>

class EXXMLDateFormatter {
public:
    // The shared formatter, made on first use. Safe to use from any thread.
    static EXXMLDateFormatter& shared();
    ~EXXMLDateFormatter();

    // Whole seconds (a fraction is dropped); a null string for an invalid date.
    QString stringFromDate(const QDateTime& date) const;
    // The whole text in the form, strictly (no 13th month, no 30 February); an invalid date
    // otherwise.
    QDateTime dateFromString(QStringView text) const;

private:
    EXXMLDateFormatter();

    mutable std::mutex mutex_; // ICU formatters keep a working calendar
    std::unique_ptr<icu::GregorianCalendar> calendar_;
    std::unique_ptr<icu::SimpleDateFormat> format_;
};
