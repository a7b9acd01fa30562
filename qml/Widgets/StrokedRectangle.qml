import QtQuick 2.2
import QtGraphicalEffects 1.0

// Rectangle with a dashed outline (the look of an empty stem row), tinted
// with `strokeColor`; the outline fades in and out with `showStrokes`.
Rectangle {
    id: strokedRectangle

    property bool showStrokes: true
    property color strokeColor: "white"
    readonly property int animationDuration: 100

    Image {
        id: strokes

        objectName: "strokes"
        anchors.fill: parent
        source: "../../images/stem_inactive_stroke.svg"
        // Rendered at the item's size, so the dashes stay sharp unsmoothed.
        sourceSize: Qt.size(Math.max(1, width), Math.max(1, height))
        smooth: false
        visible: strokedRectangle.showStrokes
        opacity: strokedRectangle.showStrokes ? 0.7 : 0

        Behavior on opacity {
            NumberAnimation { duration: strokedRectangle.animationDuration }
        }
    }

    ColorOverlay {
        objectName: "tintedStrokes"
        anchors.fill: strokes
        source: strokes
        color: strokedRectangle.strokeColor
        visible: strokedRectangle.showStrokes
        opacity: strokedRectangle.showStrokes ? 0.7 : 0

        Behavior on opacity {
            NumberAnimation { duration: strokedRectangle.animationDuration }
        }
    }
}
