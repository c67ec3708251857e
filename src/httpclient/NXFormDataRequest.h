// NXFormDataRequest: a request that collects form fields and file parts and, just before it is
// sent, builds its body from them, URL-encoded or as multipart form data.
#pragma once

#include "httpclient/NXHTTPRequest.h"

#include <QVariant>

class NXFormDataRequest : public NXHTTPRequest {
public:
    enum PostFormat : int32_t { MultipartFormData = 0, URLEncoded = 1 };

    // One form field: its name and the text of the value given.
    struct PostEntry {
        QString key;
        QString value;
    };
    // One file part: a path (read when the body is built) or bytes.
    struct FileEntry {
        bool isPath = false;
        QString path;
        QByteArray data;
        QString contentType;
        QString fileName;
        QString key;
    };

    // The boundary between multipart parts.
    static inline const QString Boundary = QStringLiteral("0xKhTmLbOuNdArY");

    // Use requestWithURL(): like every request, a form request is owned by a shared pointer.
    explicit NXFormDataRequest(const QUrl& url);
    static std::shared_ptr<NXFormDataRequest> requestWithURL(const QUrl& url);

    // Fields: the value is written as its text (QVariant::toString()).
    void addPostValue(const QVariant& value, const QString& key);
    // Removes every field of that name first.
    void setPostValue(const QVariant& value, const QString& key);

    // File parts from a file. A path where no regular file exists fails the request (code 6)
    // and the part is recorded all the same. A null file name becomes the path's last
    // component, a null content type the type of the file's name.
    void addFile(const QString& path, const QString& key);
    void addFile(const QString& path, const QString& fileName, const QString& contentType,
                 const QString& key);
    // Remove every file part of that name first.
    void setFile(const QString& path, const QString& key);
    void setFile(const QString& path, const QString& fileName, const QString& contentType,
                 const QString& key);

    // File parts from bytes: the file name "file" and the type "application/octet-stream"
    // unless given.
    void addData(const QByteArray& data, const QString& key);
    void addData(const QByteArray& data, const QString& fileName, const QString& contentType,
                 const QString& key);
    void setData(const QByteArray& data, const QString& key);
    void setData(const QByteArray& data, const QString& fileName, const QString& contentType,
                 const QString& key);

    QList<PostEntry> postData() const;
    void setPostData(const QList<PostEntry>& entries);
    QList<FileEntry> fileData() const;
    void setFileData(const QList<FileEntry>& entries);
    int32_t postFormat() const { return postFormat_; }
    void setPostFormat(int32_t format) { postFormat_ = format; }
    // A charset name; "UTF-8" unless set.
    QByteArray stringEncoding() const { return stringEncoding_; }
    void setStringEncoding(const QByteArray& encoding) { stringEncoding_ = encoding; }

    // The text in the string encoding, percent-escaped so that it stands as one form name or
    // value; empty when the encoding cannot hold it.
    QString encodeURL(const QString& text) const;
    // Appends the text's bytes in the string encoding to the body.
    void appendPostString(const QString& text);

protected:
    // Builds the form body once, then lets the request finish length and method.
    void buildPostBody() override;
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    // A form request carrying this one's fields, parts, format and encoding.
    std::shared_ptr<NXHTTPRequest> newRequestWithURL(const QUrl& url) const override;

private:
    // The charset name as "Content-Type" gives it.
    QString charsetName() const;
    void addFileEntry(const FileEntry& entry);
    void removeFilesNamed(const QString& key);

    mutable std::mutex formLock_; // guards the two lists
    QList<PostEntry> postData_;
    QList<FileEntry> fileData_;
    int32_t postFormat_ = URLEncoded;
    QByteArray stringEncoding_ = "UTF-8";
};
