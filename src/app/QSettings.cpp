#include "app/QSettings.h"

namespace kelv {

namespace {
// Constants of this build; deliberately not read from the application object.
const char* const kVersion = "1.0.0";
const char* const kBuildNumber = "5";
}  // namespace

QSettings::QSettings(QObject* parent) : QObject(parent) {}

QString QSettings::version() const {
    return QString::fromLatin1(kVersion);
}

QString QSettings::buildNumber() const {
    return QString::fromLatin1(kBuildNumber);
}

}  // namespace kelv
