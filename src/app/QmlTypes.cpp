#include "app/QmlTypes.h"

#include <QtQml>

#include "app/QFileUtils.h"
#include "app/QSettings.h"

void registerQmlTypes() {
    const char* const uri = "morvane";
    qmlRegisterType<kelv::QSettings>(uri, 1, 0, "Settings");
    qmlRegisterType<kelv::QFileUtils>(uri, 1, 0, "FileUtils");
}
