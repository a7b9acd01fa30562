/*
 * Stateless helpers that read QML text as tolerant URLs, to test whether a local file exists or to
 * turn file URLs into paths.
 */
#include "app/QFileUtils.h"

#include <QFileInfo>
#include <QUrl>

namespace kelv {

QFileUtils::QFileUtils(QObject* parent) : QObject(parent) {}

bool QFileUtils::urlExists(const QString& url) const {
    // toLocalFile is empty for non-file URLs.
    const QString path = QUrl(url, QUrl::TolerantMode).toLocalFile();
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString QFileUtils::toLocalPath(const QString& url) const {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isLocalFile())
        return url;
    return parsed.toLocalFile();
}

}  // namespace kelv
