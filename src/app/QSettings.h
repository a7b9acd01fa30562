#pragma once
// Read-only build information for the about screen (QML `Settings`).
// GUI thread only.
#include <QObject>
#include <QString>

namespace kelv {

class QSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)

public:
    explicit QSettings(QObject* parent = nullptr);

    QString version() const;
    QString buildNumber() const;
};

}  // namespace kelv
