#include "app/QFileUtils.h"

#include <QFileInfo>
#include <QUrl>

namespace kelv {

QFileUtils::QFileUtils(QObject* parent) : QObject(parent) {}

bool QFileUtils::urlExists(const QString& url) const {
    const QString path = QUrl(url, QUrl::TolerantMode).toLocalFile();
    return !path.isEmpty() && QFileInfo::exists(path);
}

}  // namespace kelv
