#include "app/QSettings.h"

#include "app/Version.h"

namespace kelv {

namespace {
// Constants of this build; deliberately not read from the application object.
const char* const kVersion = kMorvaneVersion;
const char* const kBuildNumber = kMorvaneBuildNumber;
}  // namespace

QSettings::QSettings(QObject* parent) : QObject(parent) {}

QString QSettings::version() const {
    return QString::fromLatin1(kVersion);
}

QString QSettings::buildNumber() const {
    return QString::fromLatin1(kBuildNumber);
}

}  // namespace kelv
