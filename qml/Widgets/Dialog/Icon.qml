import QtQuick 2.2

Item {
    id: icon

    property alias image: image

    width: 40
    height: 40

    Image {
        id: image

        anchors.fill: parent
        antialiasing: true
    }
}
