#include "metadata/LocalFile.h"

#include <QFile>
#include <QUrl>
#include <QtGlobal>

namespace kelv {

QString localFilePath(const QString& pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("Couldn't open save file.");
        return false;
    }
    const qint64 written = file.write(bytes);
    // flush() pushes Qt's buffer to the file now, so a full disk shows up here.
    const bool flushed = file.flush();
    file.close();
    return written == bytes.size() && flushed && file.error() == QFileDevice::NoError;
}

}  // namespace kelv
