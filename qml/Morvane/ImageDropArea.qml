import QtQuick 2.2
import QtQuick.Dialogs 1.2
import "../Definitions"
import "../Widgets" as Widgets

// The cover-art field. The cover is whatever file URL the image's source holds
// (as the dialog or the drop delivered it); a source that fails to decode stays
// the cover path, so the user is told at once and a later export names it.
Rectangle {
    id: root

    property alias coverartPath: coverImage.source
    readonly property bool coverIsLoaded: coverImage.status === Image.Ready

    // True when the URL names a cover-art file and became the cover.
    function loadImage(fileUrl) {
        if (!FileType.hasCoverArtExtension(fileUrl))
            return false
        // Cleared first: the same URL again (a file mended after it failed to
        // decode) would otherwise not be read anew.
        coverImage.source = ""
        coverImage.source = fileUrl
        return true
    }

    function deleteImage() {
        coverImage.source = ""
    }

    function openDialog() {
        if (!coverDialog.visible)
            coverDialog.open()
    }

    width: 90
    height: 90
    clip: true
    color: dropArea.containsDrag ? Color.imageDropGray
                                 : (coverIsLoaded ? Color.innerAreaBgColor : "transparent")

    FileDialog {
        id: coverDialog

        objectName: "coverDialog"
        title: "Please choose a file"
        modality: Qt.NonModal
        selectExisting: true
        selectMultiple: false
        selectFolder: false
        nameFilters: ["Image files ( " + FileType.coverArtFilter() + " )"]
        onAccepted: root.loadImage(fileUrl.toString())
    }

    Item {
        id: placeholder

        objectName: "placeholder"
        anchors.fill: parent
        visible: !root.coverIsLoaded

        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            opacity: 0.1
            source: "../../images/add_coverart_stroke.svg"
        }

        MorvaneTextEdit {
            x: -25
            y: 20
            // Only the label shows; the edit gets no room and takes no focus.
            width: editFieldMargin
            height: 23
            enabled: false
            textInField: "Cover Art"
        }

        Widgets.Cross {
            anchors.centerIn: parent
            width: Math.round(parent.height * 0.14)
            height: width
            thickness: 2
            color: Color.mediumGray
        }
    }

    Image {
        id: coverImage

        objectName: "coverImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        onStatusChanged: {
            if (status === Image.Error)
                overlayManager.showImageUnreadable()
        }
    }

    // Hides the uneven edges of the scaled image.
    Rectangle {
        anchors.fill: parent
        visible: root.coverIsLoaded
        color: "transparent"
        border.width: 1
        border.color: root.color
    }

    MouseArea {
        id: fieldMouseArea

        anchors.fill: parent
        hoverEnabled: true
        onReleased: {
            if (!root.coverIsLoaded)
                root.openDialog()
        }
    }

    DropArea {
        id: dropArea

        anchors.fill: parent
        onDropped: {
            // Only the first of several files counts.
            if (drop.hasUrls && root.loadImage(drop.urls[0].toString()))
                drop.accept()
        }
    }

    Rectangle {
        id: hoverOverlay

        objectName: "hoverOverlay"
        anchors.fill: parent
        visible: root.coverIsLoaded && fieldMouseArea.containsMouse
        color: Color.button.overlayGray

        Rectangle {
            objectName: "deleteButton"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -14
            width: 72
            height: 24
            radius: 2
            border.width: 1
            border.color: Color.button.mediumGray
            color: Color.button.darkGray

            Text {
                anchors.centerIn: parent
                font.pixelSize: 13
                color: Color.button.brightGray
                text: "Delete"
            }

            MouseArea {
                anchors.fill: parent
                onReleased: root.deleteImage()
            }
        }

        Rectangle {
            objectName: "replaceButton"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 14
            width: 72
            height: 24
            radius: 2
            border.width: 1
            border.color: Color.button.mediumGray
            color: Color.button.darkGray

            Text {
                anchors.centerIn: parent
                font.pixelSize: 13
                color: Color.button.brightGray
                text: "Replace"
            }

            MouseArea {
                anchors.fill: parent
                onReleased: root.openDialog()
            }
        }
    }
}
