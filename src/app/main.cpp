// Morvane's entry point: prepares the process for Qt Quick and runs the QML
// user interface until its window closes.
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <iostream>
#include <memory>

#include "app/ApplicationFonts.h"
#include "app/CommandLine.h"
#include "app/QmlTypes.h"
#include "app/Version.h"

int main(int argc, char* argv[]) {
    // Both variables must be in place before Qt's platform layer and scene graph start.
    const CommandLine commandLine = parseCommandLine(argc, argv, std::cerr);
    prepareRenderEnvironment(commandLine.directx);
    if (commandLine.exitCode >= 0)
        return commandLine.exitCode;

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationVersion(QString::fromLatin1(morvaneVersion));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/Morvane.ico")));
    registerApplicationFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Pragmatica MediumTT"), 10));
    registerQmlTypes();
    // QtGraphicalEffects is Qt's installed module here (it loads a C++ plug-in,
    // so it cannot live in our resources); the resource import path stays for
    // builds that compile the module in.

    // The engine goes before the application: destroying it ends the window and
    // every object the QML made, the audio engine among them.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral(":/QtGraphicalEffects"));
    engine->load(QUrl(QStringLiteral("qrc:///qml/main.qml"), QUrl::TolerantMode));
    if (engine->rootObjects().isEmpty()) {
        // Qt has printed the QML errors; without a window the loop would never end.
        return 1;
    }
    const int result = app.exec();
    engine.reset();
    return result;
}
