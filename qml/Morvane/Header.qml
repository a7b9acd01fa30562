import QtQuick 2.2
import QtGraphicalEffects 1.0
import morvane 1.0
import "../Definitions"

// The bar across the top: the title and the maker's logo open the about
// screen, "Reset" empties the whole project.
Item {
    id: header

    height: 40

    Settings {
        id: settings
    }

    Rectangle {
        id: background

        anchors.fill: parent
        color: Color.headerBgColor
    }

    DropShadow {
        anchors.fill: background
        source: background
        verticalOffset: 1
        radius: 4
        samples: 32
        spread: 0.1
        color: Color.transparentBlack03
        transparentBorder: true
        cached: false
    }

    Text {
        id: title

        objectName: "titleText"
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: "Morvane"
        font.bold: true
        font.pixelSize: 18
        color: Color.transparentWhite07

        MouseArea {
            anchors.fill: parent
            anchors.margins: -2
            onClicked: overlayManager.showAboutScreen()
        }
    }

    Image {
        id: kelvLogo

        objectName: "kelvLogo"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 27
        height: 17
        sourceSize.width: 54
        sourceSize.height: 34
        fillMode: Image.PreserveAspectFit
        source: "../../images/kelv_logo.svg"
        opacity: 0.7

        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            onClicked: overlayManager.showAboutScreen()
        }
    }

    Image {
        id: infoIcon

        anchors.right: kelvLogo.left
        anchors.rightMargin: 33
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        sourceSize.width: 24
        sourceSize.height: 24
        fillMode: Image.PreserveAspectFit
        source: "../../images/info_icon.svg"
        opacity: 0.3
    }

    Rectangle {
        id: resetButton

        objectName: "resetButton"
        anchors.right: infoIcon.left
        anchors.rightMargin: 33
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 16
        radius: 1
        color: resetMouseArea.pressed ? Color.button.mediumGray : Color.transparentWhite015

        Text {
            anchors.centerIn: parent
            text: "Reset"
            font.family: "PragmaticaTT"
            font.pixelSize: 11
            color: Color.transparentWhite06
        }

        MouseArea {
            id: resetMouseArea

            anchors.fill: parent
            onClicked: morvane.resetApp()
        }
    }
}
