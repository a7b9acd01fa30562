import QtQuick 2.2

// Two-position switch, vertical when not wider than high. `value` true puts
// the handle at the left or top end. Every release toggles it; the handle can
// be dragged along the switch on the way.
Rectangle {
    id: toggle

    property bool value: true
    property color grooveColor: "black"
    property color handleColor: "white"
    readonly property bool isVerticalOriented: width <= height
    readonly property real handleSize: (isVerticalOriented ? width : height) - 2
    readonly property real handleMinX: 1
    readonly property real handleMaxX: isVerticalOriented ? 1 : width - handleSize
    readonly property real handleMinY: 1
    readonly property real handleMaxY: isVerticalOriented ? height - handleSize - 1 : 1

    function placeHandle() {
        handle.x = value ? handleMinX : handleMaxX
        handle.y = value ? handleMinY : handleMaxY
    }

    width: 10
    height: 22
    radius: width / 2
    color: grooveColor

    Component.onCompleted: placeHandle()
    onValueChanged: placeHandle()
    onWidthChanged: placeHandle()
    onHeightChanged: placeHandle()

    Rectangle {
        id: handle

        objectName: "toggleHandle"
        width: toggle.handleSize
        height: width
        radius: width / 2
        color: toggle.handleColor
    }

    MouseArea {
        objectName: "toggleMouseArea"
        anchors.fill: parent
        anchors.margins: -2
        drag.target: handle
        drag.axis: toggle.isVerticalOriented ? Drag.YAxis : Drag.XAxis
        drag.minimumX: toggle.handleMinX
        drag.maximumX: toggle.handleMaxX
        drag.minimumY: toggle.handleMinY
        drag.maximumY: toggle.handleMaxY
        onReleased: toggle.value = !toggle.value
    }
}
