import QtQuick 2.2
import QtQuick.Dialogs 1.2
import "./../../Definitions"
import "./../../Scripts/filehandling.js" as FileHandling

// The master (mixdown) file row: chosen by dialog or drop, one file only.
SelectionBarBackground {
    id: masterSelection

    property string masterUrl: ""
    readonly property real textInputWidth: width - fileNameContainer.width - masterLabel.x

    // The master dialog's acceptance: of several chosen files the first is taken.
    function acceptMasterFiles(fileUrls) {
        if (fileUrls.length > 0)
            masterUrl = String(fileUrls[0])
    }

    // Of the dropped files only the first counts, and only with an audio extension.
    function dropMasterFiles(urls) {
        if (urls.length > 0 && fileNameContainer.validFileExtension(String(urls[0])))
            masterUrl = String(urls[0])
    }

    height: 40
    radius: 3
    isLoaded: masterUrl !== ""
    color: isLoaded ? Color.meterForegroundColor : Color.innerAreaBgColor
    contentColor: Qt.rgba(1, 1, 1, 0.8)

    Text {
        id: masterLabel

        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: masterSelection.textInputWidth
        text: "Master File"
        font.pixelSize: 13
        font.bold: true
        color: masterSelection.contentColor
        opacity: masterSelection.isLoaded ? 0.8 : 0.5
    }

    Rectangle {
        x: masterLabel.x + masterSelection.textInputWidth - 1
        width: 1
        height: parent.height
        color: "black"
        visible: masterSelection.isLoaded
    }

    MouseArea {
        id: mouseArea

        objectName: "masterMouseArea"
        anchors.fill: parent
        hoverEnabled: true

        onPressed: {
            if (!masterSelection.isLoaded)
                masterFileDialog.open()
        }
    }

    FileNameContainer {
        id: fileNameContainer

        objectName: "masterPlate"
        x: 184
        width: parent.width - x
        color: masterSelection.contentColor
        mainColor: masterSelection.contentColor
        textColor: masterSelection.contentColor
        gradientColor0: masterSelection.color
        gradientColor1: masterSelection.color
        darkColor: Color.innerAreaBgColor
        opacity: masterSelection.isLoaded ? 1.0 : 0.0
        displayName: FileHandling.filenameFromUri(masterSelection.masterUrl)
        active: masterSelection.isLoaded && mouseArea.containsMouse

        onReplaceFile: masterFileDialog.open()
        onDeleteFile: masterSelection.masterUrl = ""
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]

        onDropped: {
            masterSelection.dropMasterFiles(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    FileDialog {
        id: masterFileDialog

        objectName: "masterFileDialog"
        selectExisting: true
        selectMultiple: true
        nameFilters: ["Audio files (" + FileType.audioFileFilter() + ")"]

        onAccepted: masterSelection.acceptMasterFiles(fileUrls)
    }
}
