// Qt Quick Test runner for the QML tests in this folder: the compiled types are
// registered as in the application before any test file is loaded.
#include <QtQuickTest>

#include "app/QmlTypes.h"

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { registerQmlTypes(); }
};

QUICK_TEST_MAIN_WITH_SETUP(morvane_qml, Setup)

#include "qml_test_main.moc"
