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
    // The local path of a "file:" URL, decoded by Qt's URL rules (so "%23"
    // gives "#" and a stray "%" stays itself); any other text comes back
    // unchanged.
    Q_INVOKABLE QString toLocalPath(const QString& url) const;
};

}  // namespace kelv
