// Records the launcher-entry "Update" signals a test bus delivers.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

class LauncherSignalRecorder : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString applicationUri;
        QVariantMap properties;
    };
    std::vector<Update> updates;

public slots:
    // The recorder is connected by a SLOT() string, so name and parameter types must stay as
    // spelled there; they also decide which signal arguments fit.
    void update(const QString& applicationUri, const QVariantMap& properties)
    {
        updates.push_back({applicationUri, properties});
    }
};
