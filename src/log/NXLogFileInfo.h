// NXLogFileInfo: one log file on disk: its path and name, dates and size (read once and kept),
// and its archived mark, an empty extended attribute.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class NXLogFileInfo {
public:
    // The attribute that marks a rolled file (Linux keeps user attributes under "user.").
    static const char* archivedAttributeName() { return "user.nx.log.archived"; }

    static std::shared_ptr<NXLogFileInfo> logFileWithPath(const QString& filePath);
    explicit NXLogFileInfo(QString filePath);

    const QString& filePath() const { return filePath_; }
    QString fileName();
    // The file's birth time where the file system records one, else its modification time;
    // invalid when the file cannot be read.
    QDateTime creationDate();
    QDateTime modificationDate();
    // Read again while it is 0.
    uint64_t fileSize();
    // Seconds since the creation date.
    double age();
    QString description();

    bool isArchived();
    // Adds or removes the archived mark; failures go to the process log.
    void setIsArchived(bool archived);

    // Forgets the cached name and dates (not the size).
    void reset();
    // Moves the file to `fileName` in its folder; the info follows the new path even on failure.
    void renameFile(const QString& fileName);

    bool hasExtendedAttributeWithName(const char* name) const;
    void addExtendedAttributeWithName(const char* name);
    void removeExtendedAttributeWithName(const char* name);

    bool isEqual(const NXLogFileInfo& other) const { return filePath_ == other.filePath_; }
    // Orderings that put the newer file first.
    static bool reverseCompareByCreationDate(const std::shared_ptr<NXLogFileInfo>& a,
                                             const std::shared_ptr<NXLogFileInfo>& b);
    static bool reverseCompareByModificationDate(const std::shared_ptr<NXLogFileInfo>& a,
                                                 const std::shared_ptr<NXLogFileInfo>& b);

private:
    struct Attributes {
        bool exists = false;
        QDateTime creation;
        QDateTime modification;
        int64_t creationNs = 0; // full precision, to order files made within one millisecond
        int64_t modificationNs = 0;
        uint64_t size = 0;
    };
    const Attributes& fileAttributes();

    QString filePath_;
    QString fileName_;
    std::optional<Attributes> attributes_;
    uint64_t fileSize_ = 0;
};
