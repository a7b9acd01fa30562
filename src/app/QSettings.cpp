#include "app/QSettings.h"

#include "app/Version.h"

namespace kelv {

namespace {
// Constants of this build; deliberately not read from the application object.
const char* const versionText = morvaneVersion;
const char* const buildNumberText = morvaneBuildNumber;
}  // namespace

QSettings::QSettings(QObject* parent) : QObject(parent) {}

QString QSettings::version() const {
    return QString::fromLatin1(versionText);
}

QString QSettings::buildNumber() const {
    return QString::fromLatin1(buildNumberText);
}

}  // namespace kelv
