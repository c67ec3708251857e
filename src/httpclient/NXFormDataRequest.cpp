// NXFormDataRequest: collecting fields and parts, and building the URL-encoded or multipart
// body from them.
#include "httpclient/NXFormDataRequest.h"

#include <QFileInfo>
#include <QStringEncoder>

namespace {

// Collects form fields and file parts under formLock_ and turns them into a POST body in one of
// two formats. The add and set methods fill two lists; buildPostBody then picks the URL-encoded or
// the multipart builder, which works on copies of those lists and appends the pieces through the
// base request. A form with file parts is sent as multipart whatever format was chosen. Entries
// added after the body has been built do not reach it. Bad names and vanished files are reported
// through failWithError before the builder appends anything.
NXHTTPErrorPtr missingFileError(const QString& path)
{
    return NXHTTPError::requestError(6, QStringLiteral("No file exists at %1").arg(path));
}

// A lone carriage return or a lone line feed counts as well as the pair, since either may be read
// as the end of a header line.
bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// A name inside the double quotes of a part header: a quote in it would end the name early.
QString quotedName(const QString& name)
{
    // Works on a copy, so the stored name keeps its quotes: a"b is written as a%22b in the part
    // header.
    QString escaped = name;
    return escaped.replace(u'"', QStringLiteral("%22"));
}

} // namespace

NXFormDataRequest::NXFormDataRequest(const QUrl& url)
    : NXHTTPRequest(url)
{
}

std::shared_ptr<NXFormDataRequest> NXFormDataRequest::requestWithURL(const QUrl& url)
{
    return std::make_shared<NXFormDataRequest>(url);
}

// Carries over the form entries, format and encoding, not a body already built, so the new request
// builds its own. Each list is copied out under this object's lock and set under the other's, so
// the two locks are not held together.
std::shared_ptr<NXHTTPRequest> NXFormDataRequest::newRequestWithURL(const QUrl& url) const
{
    auto other = std::make_shared<NXFormDataRequest>(url);
    other->setPostData(postData());
    other->setFileData(fileData());
    other->postFormat_ = postFormat_;
    other->stringEncoding_ = stringEncoding_;
    return other;
}

// ---- Collecting ----

void NXFormDataRequest::addPostValue(const QVariant& value, const QString& key)
{
    // Entries with the same key are kept side by side and sent in the order added. The value is
    // turned into text now, so a variant type with no text form gives an empty string.
    std::lock_guard guard(formLock_);
    postData_.append(PostEntry{key, value.toString()});
}

void NXFormDataRequest::setPostValue(const QVariant& value, const QString& key)
{
    {
        // The inner block releases formLock_ before addPostValue takes it again. The new entry
        // goes to the end: with a=1, b=2, a=3, setting a to 4 leaves b=2, a=4.
        std::lock_guard guard(formLock_);
        postData_.removeIf([&](const PostEntry& entry) { return entry.key == key; });
    }
    addPostValue(value, key);
}

void NXFormDataRequest::addFile(const QString& path, const QString& key)
{
    addFile(path, QString(), QString(), key);
}

void NXFormDataRequest::addFile(const QString& path, const QString& fileName,
                                const QString& contentType, const QString& key)
{
    // A missing file is reported at once, yet the entry is still collected; the multipart builder
    // checks the path again before sending.
    if (!QFileInfo(path).isFile())
        failWithError(missingFileError(path));
    FileEntry entry;
    entry.isPath = true;
    entry.path = path;
    // Null asks for a default, while an empty but non-null string is kept as given. For
    // "/tmp/photo.jpg" the default name is "photo.jpg".
    entry.fileName = fileName.isNull() ? QFileInfo(path).fileName() : fileName;
    entry.contentType = contentType.isNull() ? mimeTypeForFileAtPath(path) : contentType;
    entry.key = key;
    addFileEntry(entry);
}

void NXFormDataRequest::setFile(const QString& path, const QString& key)
{
    setFile(path, QString(), QString(), key);
}

void NXFormDataRequest::setFile(const QString& path, const QString& fileName,
                                const QString& contentType, const QString& key)
{
    // Drops every part under this key, those added as data as well as those added as files,
    // because both live in fileData_. Plain fields of the same name stay.
    removeFilesNamed(key);
    addFile(path, fileName, contentType, key);
}

void NXFormDataRequest::addData(const QByteArray& data, const QString& key)
{
    addData(data, QStringLiteral("file"), QString(), key);
}

void NXFormDataRequest::addData(const QByteArray& data, const QString& fileName,
                                const QString& contentType, const QString& key)
{
    FileEntry entry;
    entry.data = data;
    entry.fileName = fileName;
    // Bytes in memory have no path from which to find a type, so a null type becomes the general
    // binary one.
    entry.contentType = contentType.isNull() ? QStringLiteral("application/octet-stream")
                                             : contentType;
    entry.key = key;
    addFileEntry(entry);
}

void NXFormDataRequest::setData(const QByteArray& data, const QString& key)
{
    setData(data, QStringLiteral("file"), QString(), key);
}

void NXFormDataRequest::setData(const QByteArray& data, const QString& fileName,
                                const QString& contentType, const QString& key)
{
    removeFilesNamed(key);
    addData(data, fileName, contentType, key);
}

void NXFormDataRequest::addFileEntry(const FileEntry& entry)
{
    std::lock_guard guard(formLock_);
    fileData_.append(entry);
}

void NXFormDataRequest::removeFilesNamed(const QString& key)
{
    std::lock_guard guard(formLock_);
    fileData_.removeIf([&](const FileEntry& entry) { return entry.key == key; });
}

// Returns a copy made under the lock, so the builders can go through it without holding formLock_
// while they append.
QList<NXFormDataRequest::PostEntry> NXFormDataRequest::postData() const
{
    std::lock_guard guard(formLock_);
    return postData_;
}

void NXFormDataRequest::setPostData(const QList<PostEntry>& entries)
{
    std::lock_guard guard(formLock_);
    postData_ = entries;
}

QList<NXFormDataRequest::FileEntry> NXFormDataRequest::fileData() const
{
    std::lock_guard guard(formLock_);
    return fileData_;
}

void NXFormDataRequest::setFileData(const QList<FileEntry>& entries)
{
    std::lock_guard guard(formLock_);
    fileData_ = entries;
}

// ---- Text ----

QString NXFormDataRequest::charsetName() const
{
    return QString::fromLatin1(stringEncoding_).toLower();
}

// Encodes the text in the form's charset first and then escapes the resulting bytes, so "é"
// becomes %C3%A9 in UTF-8 but %E9 in ISO-8859-1. A space becomes %20, not "+". The result is null
// when the encoding is unknown or cannot represent the text.
QString NXFormDataRequest::encodeURL(const QString& text) const
{
    QStringEncoder encoder(stringEncoding_.constData());
    if (!encoder.isValid())
        return QString();
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return QString();
    // Everything but letters, digits, "-", "." and "_" is escaped ("~" too).
    return QString::fromLatin1(bytes.toPercentEncoding(QByteArray(), "~"));
}

void NXFormDataRequest::appendPostString(const QString& text)
{
    QStringEncoder encoder(stringEncoding_.constData());
    // An encoding name Qt does not know falls back to UTF-8, so the text is still written.
    appendPostData(encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8());
}

// ---- Building ----

void NXFormDataRequest::buildPostBody()
{
    // The builders append, so running them a second time would repeat the form in the body.
    if (haveBuiltPostBody())
        return;
    bool hasParts = false;
    bool hasFields = false;
    {
        // The lock covers just these two checks and is released before the builders run, as they
        // take it again through postData() and fileData().
        std::lock_guard guard(formLock_);
        hasParts = !fileData_.isEmpty();
        hasFields = !postData_.isEmpty();
    }
    if (hasParts || hasFields) {
        // Chosen before anything is appended, so that file contents need not be held in memory.
        if (hasParts)
            setShouldStreamPostDataFromDisk(true);
        if (postFormat_ == URLEncoded)
            buildURLEncodedPostBody();
        else
            buildMultipartFormDataPostBody();
        // Catches a form refused by the builder as well as an error set earlier, such as by
        // addFile; the base class step is then skipped.
        if (error())
            return;
    }
    NXHTTPRequest::buildPostBody();
}

void NXFormDataRequest::buildURLEncodedPostBody()
{
    // URL encoding has no place for file parts, so the format is switched for good and the
    // multipart builder takes over before any header has been added here.
    if (!fileData().isEmpty()) {
        postFormat_ = MultipartFormData;
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader(QStringLiteral("Content-Type"),
                     QStringLiteral("application/x-www-form-urlencoded; charset=%1")
                         .arg(charsetName()));
    const QList<PostEntry> fields = postData();
    for (qsizetype index = 0; index < fields.size(); ++index) {
        const PostEntry& field = fields[index];
        // All three texts go into one arg() call: the encoded values contain sequences such as
        // %20, which chained calls would take for place markers. Fields a=1 and b="x y" give
        // "a=1&b=x%20y", with no "&" after the last.
        appendPostString(QStringLiteral("%1=%2%3").arg(
            encodeURL(field.key), encodeURL(field.value),
            index + 1 < fields.size() ? QStringLiteral("&") : QString()));
    }
}

void NXFormDataRequest::buildMultipartFormDataPostBody()
{
    const QList<PostEntry> fields = postData();
    const QList<FileEntry> files = fileData();
    // Names, file names and types go into part headers: a line break there would start headers
    // or parts of the caller's choosing, so such a form is not sent at all.
    for (const PostEntry& field : fields) {
        // Only the key is checked, because the value goes into the body of its part, where line
        // breaks are allowed. These checks run before the first append, so a refused form leaves
        // no partial body.
        if (hasLineBreak(field.key)) {
            failWithError(NXHTTPError::requestError(
                6, QStringLiteral("The form field name '%1' holds a line break").arg(field.key)));
            return;
        }
    }
    for (const FileEntry& file : files) {
        for (const QString& text : {file.key, file.fileName, file.contentType}) {
            if (hasLineBreak(text)) {
                failWithError(NXHTTPError::requestError(
                    6, QStringLiteral("The form file part '%1' holds a line break in its name "
                                      "or type")
                           .arg(file.key)));
                return;
            }
        }
        // The file may have gone since it was added: an empty part would pass for success.
        if (file.isPath && !QFileInfo(file.path).isFile()) {
            failWithError(missingFileError(file.path));
            return;
        }
    }

    addRequestHeader(QStringLiteral("Content-Type"),
                     QStringLiteral("multipart/form-data; charset=%1; boundary=%2")
                         .arg(charsetName(), Boundary));
    // The leading line break belongs to the boundary, not to the content before it, so a part's
    // value gains no extra bytes. The first boundary below has nothing to end and goes without it.
    const QString separator = QStringLiteral("\r\n--%1\r\n").arg(Boundary);
    appendPostString(QStringLiteral("--%1\r\n").arg(Boundary));
    for (qsizetype index = 0; index < fields.size(); ++index) {
        appendPostString(QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n\r\n")
                             .arg(quotedName(fields[index].key)));
        appendPostString(fields[index].value);
        // After the last field a separator is due only if files follow. With two fields and one
        // file, separators come after both fields and none after the file.
        if (index + 1 < fields.size() || !files.isEmpty())
            appendPostString(separator);
    }
    for (qsizetype index = 0; index < files.size(); ++index) {
        const FileEntry& file = files[index];
        // The names are filled in by a single arg() call, so a "%22" made from a quote is not
        // mistaken for a place marker.
        appendPostString(
            QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"\r\n")
                .arg(quotedName(file.key), quotedName(file.fileName)));
        appendPostString(QStringLiteral("Content-Type: %1\r\n\r\n").arg(file.contentType));
        if (file.isPath)
            appendPostDataFromFile(file.path);
        else
            appendPostData(file.data);
        // Bytes and file contents are appended as they are, without the charset conversion that
        // appendPostString applies to text.
        if (index + 1 < files.size())
            appendPostString(separator);
    }
    // Ends the last part, which got no separator, and closes the body; the two hyphens after the
    // boundary mark the end.
    appendPostString(QStringLiteral("\r\n--%1--\r\n").arg(Boundary));
}
