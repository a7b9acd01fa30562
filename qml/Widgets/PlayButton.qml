import QtQuick 2.2
import morvane 1.0
import "../Definitions"

// Round play/pause button: a triangle while stopped, a pause sign while
// `isPlaying`. The symbol is dimmed unless pressed.
Rectangle {
    id: button

    property bool isPlaying: false

    signal clicked(var mouse)
    signal released(var mouse)
    signal entered()
    signal exited()

    radius: width / 2
    color: Color.stemAreaButtonBgColor

    Item {
        id: playSign

        objectName: "playSign"
        // The triangle's optical centre sits right of the box centre; either
        // of the two nearest pixel columns serves, chosen once.
        x: 8 + (Math.random() < 0.5 ? 1 : 0)
        y: 7
        width: 9
        height: 10
        visible: !button.isPlaying
        opacity: mouseArea.pressed ? 1.0 : 0.7

        Polygon {
            points: [Qt.point(0, 0), Qt.point(9, 5), Qt.point(0, 10)]
            color: "white"
            antialiasing: true
        }
    }

    Item {
        objectName: "pauseSign"
        anchors.fill: parent
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        anchors.leftMargin: 8
        anchors.rightMargin: 7
        visible: button.isPlaying
        opacity: mouseArea.pressed ? 1.0 : 0.7

        Rectangle {
            objectName: "pauseLeftBar"
            anchors.left: parent.left
            width: 3
            height: parent.height
            color: "white"
        }

        Rectangle {
            objectName: "pauseRightBar"
            anchors.right: parent.right
            width: 3
            height: parent.height
            color: "white"
        }
    }

    MouseArea {
        id: mouseArea

        objectName: "playButtonMouseArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked(mouse)
        onReleased: button.released(mouse)
        onEntered: button.entered()
        onExited: button.exited()
    }
}
