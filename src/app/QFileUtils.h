#pragma once
// File-system questions the QML asks (QML `FileUtils`). GUI thread only.
#include <QObject>
#include <QString>

namespace kelv {

class QFileUtils : public QObject {
    Q_OBJECT

public:
    explicit QFileUtils(QObject* parent = nullptr);

    // True when `url` is a "file:" URL naming an existing file or directory.
    // Anything else (a plain path included) names nothing and gives false.
    Q_INVOKABLE bool urlExists(const QString& url) const;
};

}  // namespace kelv
