/*
 * Registers the engine, metadata and app classes as creatable QML types, all in the module
 * "morvane" 1.0, under the names the UI imports. Every call must run before any QML that uses
 * these names is loaded.
 */
#include "app/QmlTypes.h"

#include <QtQml>

#include "app/QFileUtils.h"
#include "app/QPolygonBorder.h"
#include "app/QPolygonItem.h"
#include "app/QSettings.h"
#include "engine/QAudioEngine.h"
#include "engine/QDeck.h"
#include "engine/QLevelMeter.h"
#include "engine/QMasterChain.h"
#include "engine/QTransport.h"
#include "metadata/QScriptLauncher.h"
#include "metadata/QStemMetadata.h"

void registerQmlTypes() {
    const char* const uri = "morvane";
    qmlRegisterType<kelv::QAudioEngine>(uri, 1, 0, "AudioEngine");
    qmlRegisterType<kelv::QDeck>(uri, 1, 0, "Deck");
    qmlRegisterType<kelv::QTransport>(uri, 1, 0, "Transport");
    qmlRegisterType<kelv::QMasterChain>(uri, 1, 0, "MasterChain");
    qmlRegisterType<kelv::QLevelMeter>(uri, 1, 0, "LevelMeter");
    qmlRegisterType<kelv::QScriptLauncher>(uri, 1, 0, "ScriptLauncher");
    qmlRegisterType<QPolygonBorder>(uri, 1, 0, "PolygonBorder");
    // QPolygonItem is exposed as "Polygon". PolygonBorder, the type of its border property, is
    // registered on the line before.
    qmlRegisterType<QPolygonItem>(uri, 1, 0, "Polygon");
    qmlRegisterType<kelv::QStemMetadata>(uri, 1, 0, "StemMetadata");
    qmlRegisterType<kelv::QSettings>(uri, 1, 0, "Settings");
    qmlRegisterType<kelv::QFileUtils>(uri, 1, 0, "FileUtils");
}
