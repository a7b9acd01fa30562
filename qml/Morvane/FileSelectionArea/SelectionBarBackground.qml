import QtQuick 2.2
import "./../../Widgets" as Widgets

// The look of a file row: dashed outline and a plus sign while it holds no file.
Widgets.StrokedRectangle {
    id: selectionBarBackground

    property bool isLoaded: false
    property color contentColor: "white"

    showStrokes: !isLoaded
    strokeColor: contentColor

    Widgets.Cross {
        objectName: "emptyRowCross"
        anchors.centerIn: parent
        width: parent.height / 2 - 4
        height: width
        thickness: 2
        color: selectionBarBackground.contentColor
        visible: !selectionBarBackground.isLoaded
    }
}
