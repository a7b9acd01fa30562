import QtQuick 2.2
import QtQuick.Window 2.1
import "Morvane" as MK

// The application's one window. Its minimum height follows the dynamics
// panel's view, and a window that is not maximised follows its minimum.
Window {
    id: morvane

    // The stock file dialogs keep their own view settings through
    // Qt.labs.settings, which needs the application's identity to name its
    // file; this is set before any dialog completes (bindings run first).
    readonly property bool identified: identifyApplication()

    function identifyApplication() {
        Qt.application.organization = "Kelv";
        Qt.application.domain = "kelv.audio";
        return true;
    }

    function resetApp() {
        mainView.resetApp();
    }

    function followMinimumHeight() {
        if (visibility !== Window.Maximized && visibility !== Window.FullScreen)
            height = minimumHeight;
    }

    title: "Morvane"
    visible: true
    color: "black"
    minimumWidth: 800
    minimumHeight: mainView.dynamicsExpertMode ? 736 : 646
    width: 1024
    height: 646

    onMinimumHeightChanged: followMinimumHeight()

    AppMenu {
        id: appMenu

        objectName: "appMenu"
    }

    MK.MainView {
        id: mainView

        objectName: "mainView"
        anchors.fill: parent
        appMargins: 16
    }
}
