import QtQuick 2.2

// Solid or dotted line along the item's longer side. Dotted: `dotSize` long
// dots `spaceSize` apart, as many as fit whole.
Item {
    id: line

    property color color: "red"
    property real dotSize: 0
    property real spaceSize: 0
    readonly property bool isHorizontal: height < width
    property bool dotWithDirection: true
    readonly property bool isContinuous: spaceSize === 0 || dotSize === 0

    function getModelSize() {
        if (isContinuous)
            return 1
        var length = isHorizontal !== !dotWithDirection ? width : height
        return Math.floor(length / (spaceSize + dotSize))
    }

    Grid {
        columns: line.isHorizontal ? line.getModelSize() : 1
        spacing: line.spaceSize

        Repeater {
            objectName: "dots"
            model: line.getModelSize()

            Rectangle {
                width: line.isHorizontal && !line.isContinuous ? line.dotSize : line.width
                height: !line.isHorizontal && !line.isContinuous ? line.dotSize : line.height
                color: line.color
            }
        }
    }
}
