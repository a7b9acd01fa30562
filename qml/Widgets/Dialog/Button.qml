import QtQuick 2.2

Rectangle {
    id: button

    property alias text: label.text

    signal clicked()

    width: 80
    height: 32
    radius: 3
    color: Qt.rgba(1, 1, 1, 0.18)

    Text {
        id: label

        anchors.centerIn: parent
        text: "OK"
        color: Qt.rgba(1, 1, 1, 0.8)
        font.family: "PragmaticaTT"
        font.pixelSize: 14
    }

    MouseArea {
        objectName: "dialogButtonArea"
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
