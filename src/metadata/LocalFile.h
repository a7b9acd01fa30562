#pragma once
// Local file names handed over from QML and whole-file writes. GUI thread.
#include <QByteArray>
#include <QString>

namespace kelv {

// A "file:" URL (any letter case) names its local file; any other text is the
// file path itself, taken verbatim (so "100%" or "#" in a name stay as they are).
QString localFilePath(const QString& pathOrUrl);

// Replaces the file's content with `bytes`. When the file cannot be opened it
// logs the warning "Couldn't open save file." and returns false; it also
// returns false when not every byte reached the file.
bool writeWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace kelv
