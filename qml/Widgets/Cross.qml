import QtQuick 2.2

// Plus sign filling the item, its bars `thickness` wide.
Item {
    id: cross

    property int thickness: 1
    property color color: "white"

    Rectangle {
        objectName: "verticalBar"
        anchors.centerIn: parent
        width: cross.thickness
        height: cross.height
        color: cross.color
    }

    Rectangle {
        objectName: "horizontalBar"
        anchors.centerIn: parent
        width: cross.width
        height: cross.thickness
        color: cross.color
    }
}
