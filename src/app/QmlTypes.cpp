#include "app/QmlTypes.h"

#include <QtQml>

#include "app/QFileUtils.h"
#include "app/QPolygonBorder.h"
#include "app/QPolygonItem.h"
#include "app/QSettings.h"
#include "metadata/QScriptLauncher.h"
#include "metadata/QStemMetadata.h"

void registerQmlTypes() {
    const char* const uri = "morvane";
    qmlRegisterType<kelv::QScriptLauncher>(uri, 1, 0, "ScriptLauncher");
    qmlRegisterType<QPolygonBorder>(uri, 1, 0, "PolygonBorder");
    qmlRegisterType<QPolygonItem>(uri, 1, 0, "Polygon");
    qmlRegisterType<kelv::QStemMetadata>(uri, 1, 0, "StemMetadata");
    qmlRegisterType<kelv::QSettings>(uri, 1, 0, "Settings");
    qmlRegisterType<kelv::QFileUtils>(uri, 1, 0, "FileUtils");
}
