// EXXMLWriter: streams an XML document into a file element by element, with typed element content
// (EXXMLType). The document replaces the file at the path only when it is closed whole.
#pragma once

#include "values/EXDateOnly.h"
#include "values/EXOutputFile.h"
#include "values/EXTimeOnly.h"
#include "values/EXXMLType.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

// No indentation: a start tag is followed directly by its content or the next start tag; each
// end tag and each empty element ends with a line break. Text is escaped (or split into CDATA
// sections) so that the document is well-formed whatever it holds; element and attribute names
// are written as given. Writing to a closed writer writes nothing. Not thread-safe.
class EXXMLWriter {
public:
    // Makes the file the writer writes through for a path.
    using FileFactory = std::function<std::unique_ptr<EXOutputFile>(const QString& path)>;

    // How much of the text written the debug copy and the log at close keep.
    static constexpr qsizetype kDebugCopyLimit = 64 * 1024;

    // A closed writer for `path`.
    explicit EXXMLWriter(const QString& path);
    // The same, writing through the files `factory` makes (null: EXOutputFile::createReplacing).
    EXXMLWriter(const QString& path, FileFactory factory);
    // Closes an open writer first (close()).
    ~EXXMLWriter();
    EXXMLWriter(const EXXMLWriter&) = delete;
    EXXMLWriter& operator=(const EXXMLWriter&) = delete;

    const QString& path() const { return path_; }
    // Whether value content of the string type is written as CDATA; false at construction.
    bool alwaysWriteStringsAsCDATA() const { return alwaysWriteStringsAsCDATA_; }
    void setAlwaysWriteStringsAsCDATA(bool flag) { alwaysWriteStringsAsCDATA_ = flag; }

    // Begins a new document and writes the XML declaration. Without `autoCreating` a file must
    // already be at the path. Either way the file at the path stays as it was until close()
    // puts the whole new document in its place. A failure logs "WARNING: Could not create file
    // at path '...'" when auto-creating and answers false with the reason in `error` (optional).
    bool openAutoCreating(bool autoCreating, QString* error = nullptr);
    bool isOpen() const { return file_ != nullptr; }
    // True when a write has failed since the document was begun.
    bool hasWriteFailed() const { return writeFailed_; }

    // Ends the document: writes out what is buffered, syncs it to the disk and moves it to the
    // path; then logs the debug copy between the lines "### XML", "---" and "---". True when the
    // document is at the path. False when a write failed or the move did (logged; the file at
    // the path is then as it was and no part of the new one remains) and for a closed writer.
    bool close();
    // Ends the document without putting it at the path (which stays as it was); logs the debug
    // copy like close().
    void cancel();

    // The start of the text written since opening, at most kDebugCopyLimit bytes of UTF-8 cut at
    // a character; null while closed.
    QByteArray debugString() const { return debugCopy_; }
    // The bytes written since opening beyond the debug copy.
    int64_t debugBytesLeftOut() const { return debugBytesLeftOut_; }

    // Appends the text as it is, encoded as UTF-8 (the caller keeps it well-formed).
    void writeString(QStringView text);

    // "<name" and each attribute ' key="value"' (in key order, values escaped), then ">".
    void writeStartElement(const QString& name, const QMap<QString, QString>& attributes = {});
    // The same ending in "/>" and a line break: an empty element.
    void writeElement(const QString& name, const QMap<QString, QString>& attributes = {});
    // "</name>" and a line break.
    void writeEndElement(const QString& name);

    // Content only. Nothing for a null (or absent) value.
    void writeStringContent(const QString& text);    // escaped
    void writeCDATAContent(const QString& text);     // nothing for empty text either
    void writeBoolContent(bool value);               // "true", "false"
    void writeInt64Content(int64_t value);           // "-12"
    void writeDoubleContent(double value);           // "0.500000"
    void writeDoubleNumberContent(const std::optional<double>& value);
    void writeDateContent(const QDateTime& date);    // "2015-07-04T12:00:00Z"; invalid: nothing
    void writeDateOnlyContent(const std::optional<EXDateOnly>& value); // "2015-07-04"
    void writeTimeOnlyContent(const std::optional<EXTimeOnly>& value); // "08:30:00"
    // The name `map` holds for the value; nothing when it holds none (or no map).
    void writeEnumContent(const std::optional<int64_t>& value, const EXXMLEnumMap* map);

    // Start tag, content, end tag; an absent value still gives the pair of tags.
    void writeElementWithStringContent(const QString& name, const QString& text);
    void writeElementWithCDATAContent(const QString& name, const QString& text);
    void writeElementWithBoolContent(const QString& name, bool value);
    void writeElementWithInt64Content(const QString& name, int64_t value);
    void writeElementWithDoubleContent(const QString& name, double value);
    void writeElementWithDoubleNumberContent(const QString& name,
                                             const std::optional<double>& value);
    void writeElementWithDateContent(const QString& name, const QDateTime& date);
    void writeElementWithDateOnlyContent(const QString& name,
                                         const std::optional<EXDateOnly>& value);
    void writeElementWithTimeOnlyContent(const QString& name,
                                         const std::optional<EXTimeOnly>& value);
    void writeElementWithEnumContent(const QString& name, const std::optional<int64_t>& value,
                                     const EXXMLEnumMap* map);

    // The element for a value of the given type: a QString, bool, integer, double, QDateTime,
    // EXDateOnly, EXTimeOnly or integer enumeration value; a null QVariant is an absent value
    // (false and 0 for the boolean and integer types). Type 0 logs "ERROR: EXXMLTypeUndefined
    // cannot be written to XML file"; type 0 and unknown types write nothing.
    void writeElementWithValueContent(const QString& name, const QVariant& value, int64_t type,
                                      const EXXMLEnumMap* map = nullptr);

private:
    void writeTagOpening(const QString& name, const QMap<QString, QString>& attributes);
    template <typename Content>
    void writeElementAround(const QString& name, Content&& content);
    void writeBytes(const char* data, qsizetype size);
    void writeAscii(const char* text) { writeBytes(text, qsizetype(strlen(text))); }
    void keepDebugCopy(const char* data, qsizetype size);
    void flushBuffer();
    void finish();

    QString path_;
    FileFactory factory_;
    bool alwaysWriteStringsAsCDATA_ = false;
    std::unique_ptr<EXOutputFile> file_; // null while closed
    QByteArray buffer_;                  // UTF-8 not yet handed to the file
    bool writeFailed_ = false;
    QByteArray debugCopy_;
    int64_t debugBytesLeftOut_ = 0;
};
