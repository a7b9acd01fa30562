import QtQuick 2.2
import "../Definitions"
import "../Overlays"

// Lays out the window's views and ties their enabled states together: while a
// dialog is shown only the dialog reacts; while the tags are expanded the stem
// area and the export button are dimmed and a press on the dimming collapses
// the tags.
Rectangle {
    id: morvane

    // The margin unit of every view.
    property int appMargins: 0
    property int selectedIndex: 0
    property alias dynamicsExpertMode: stemArea.dynamicsExpertMode

    function resetApp() {
        tagEditArea.reset();
        stemArea.reset();
    }

    color: Color.mainBgColor

    Header {
        id: header

        objectName: "header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40
        enabled: !overlayManager.visible
    }

    TagEditArea {
        id: tagEditArea

        objectName: "tagEditArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: appMargins - 1
        anchors.rightMargin: appMargins
        anchors.topMargin: appMargins - 1
        z: 1
        enabled: !overlayManager.visible
    }

    Rectangle {
        id: greyOutOverlay

        objectName: "greyOutOverlay"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tagEditArea.bottom
        anchors.bottom: parent.bottom
        color: Color.areaBgColor
        opacity: 0.75
        z: 0.5

        MouseArea {
            anchors.fill: parent
            enabled: tagEditArea.metadataTextEditArea.state === "more"
            onPressed: tagEditArea.metadataTextEditArea.state = "less"
        }
    }

    StemArea {
        id: stemArea

        objectName: "stemArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: footerArea.top
        anchors.margins: appMargins
        anchors.topMargin: tagEditArea.defaultHeight + 2 * appMargins
        enabled: greyOutOverlay.opacity === 0 && !overlayManager.visible
    }

    FooterArea {
        id: footerArea

        objectName: "footerArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: appMargins
        height: 32
    }

    Export {
        objectName: "exportButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: appMargins
        overlay: overlayManager
        enabled: greyOutOverlay.opacity === 0 && !overlayManager.visible
    }

    OverlayManager {
        id: overlayManager

        objectName: "overlayManager"
        anchors.fill: parent
        z: 2
    }
}
