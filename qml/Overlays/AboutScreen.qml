import QtQuick 2.2
import morvane 1.0
import "../Definitions"

// Version card over the background artwork; a click anywhere on it closes it.
Item {
    id: aboutScreen

    signal buttonClicked()

    width: background.implicitWidth
    height: background.implicitHeight
    antialiasing: false

    Settings {
        id: settings
    }

    Rectangle {
        anchors.fill: parent
        color: Color.areaBgColor

        Image {
            id: background

            objectName: "aboutBackground"
            source: "../../images/MVT_AboutScreen_BG.png"
        }

        AboutScreenText {
            id: versionText

            objectName: "versionText"
            anchors.topMargin: 24
            anchors.leftMargin: 18
            color: "white"
            font.family: "PragmaticaTT"
            lineHeight: 15
            text: "Version\n" + settings.version + "." + settings.buildNumber
        }
    }

    MouseArea {
        objectName: "aboutArea"
        anchors.fill: parent
        onClicked: aboutScreen.buttonClicked()
    }
}
