import QtQuick 2.2
import "./../../Definitions"

// The plate that shows a chosen file's name, with "Replace" and "Delete"
// buttons while `active`. Its colours follow a palette scheme unless set.
// The gradient lies over the base `color`.
Item {
    id: fileNameContainer

    property color color: "white"
    property real radius: 3
    property alias displayName: fileNameText.text
    property int colorSchemaIndex: 0
    property int animationDuration: 100
    property bool active: false
    property color mainColor: Color.palette_i(colorSchemaIndex).mainColor
    property color textColor: Color.palette_i(colorSchemaIndex).fontColor
    property color gradientColor0: Color.palette_i(colorSchemaIndex).gradientColor0
    property color gradientColor1: Color.palette_i(colorSchemaIndex).gradientColor1
    property color darkColor: Color.palette_i(colorSchemaIndex).darkColor

    // The gradient stops follow these, so a scheme change fades instead of jumping.
    property color shownGradientColor0: gradientColor0
    property color shownGradientColor1: gradientColor1

    signal replaceFile()
    signal deleteFile()

    // Whether the URL text ends in one of the accepted audio extensions, in any letter case.
    function validFileExtension(fileUrl) {
        var pieces = String(fileUrl).split(".")
        var extension = pieces[pieces.length - 1].toLowerCase()
        return FileType.audioFileExtensions.indexOf(extension) !== -1
    }

    height: 40
    clip: true

    Behavior on shownGradientColor0 { ColorAnimation { duration: fileNameContainer.animationDuration } }
    Behavior on shownGradientColor1 { ColorAnimation { duration: fileNameContainer.animationDuration } }

    // Inset, so that its colour cannot show at the gradient's rounded edges.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: fileNameContainer.radius
        color: fileNameContainer.color
    }

    Rectangle {
        anchors.fill: parent
        radius: fileNameContainer.radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: fileNameContainer.shownGradientColor0 }
            GradientStop { position: 1.0; color: fileNameContainer.shownGradientColor1 }
        }
    }

    // Squares the plate's left edge where it meets the name field.
    Rectangle {
        width: 3
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        gradient: Gradient {
            GradientStop { position: 0.0; color: fileNameContainer.shownGradientColor0 }
            GradientStop { position: 1.0; color: fileNameContainer.shownGradientColor1 }
        }
    }

    Text {
        id: fileNameText

        objectName: "fileNameText"
        anchors.left: parent.left
        anchors.leftMargin: 13
        anchors.right: parent.right
        anchors.rightMargin: 190
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideMiddle
        font.family: "PragmaticaTT"
        font.pixelSize: 13
        color: fileNameContainer.textColor
    }

    // From the right edge inwards: "Replace", then "Delete", 8 apart and 8 from the edges.
    Repeater {
        model: [
            { name: "replaceButton", label: "Replace" },
            { name: "deleteButton", label: "Delete" }
        ]

        Rectangle {
            objectName: modelData.name
            x: fileNameContainer.width - (index + 1) * (width + 8)
            y: 8
            width: 72
            height: fileNameContainer.height - 2 * y
            radius: 2
            color: fileNameContainer.darkColor
            border.width: 1
            border.color: fileNameContainer.mainColor
            opacity: fileNameContainer.active ? 0.7 : 0.0
            visible: opacity > 0

            Behavior on opacity { NumberAnimation { duration: fileNameContainer.animationDuration } }

            Text {
                anchors.centerIn: parent
                text: modelData.label
                font.pixelSize: 13
                color: fileNameContainer.mainColor
            }

            MouseArea {
                anchors.fill: parent
                enabled: fileNameContainer.active
                onClicked: {
                    if (index === 0)
                        fileNameContainer.replaceFile()
                    else
                        fileNameContainer.deleteFile()
                }
            }
        }
    }
}
