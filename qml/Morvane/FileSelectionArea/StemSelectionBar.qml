import QtQuick 2.2
import "./../../Definitions"
import "./../../Scripts/filehandling.js" as FileHandling

// One stem row of the stem list (its delegate): name, colour dot and the file
// plate of the model entry at this row. Name and colour belong to the row
// position; the file belongs to the entry, whose plate moves when dragged.
SelectionBarBackground {
    id: stemSelectionBar

    property MouseArea mouseHandle: null
    property bool colorPickerOpen: false
    property int colorSchemaIndex: 4 * index
    readonly property int stemNameFieldWidth: 184
    readonly property int animationDuration: 100
    readonly property real textInputWidth: width - fileNameContainer.width - stemNameInput.x
    readonly property var scheme: Color.palette_i(colorSchemaIndex)

    // stemColors[row] always holds the main colour of the row's scheme.
    function updateColors() {
        stemFileArea.stemColors[index] = contentColor
    }

    function toggleColorPicker() {
        colorPickerOpen = !colorPickerOpen
        stemFileArea.toggleColorPicker(index, colorSchemaIndex, colorDot.x - 10,
                                       colorDot.y + (height + 3) * index - 12)
    }

    // Files dropped on this row go into this and the following rows, one each;
    // a file of another type leaves its row as it was.
    function dropFiles(urls) {
        var model = stemSelectionBar.ListView.view.model
        var count = Math.min(urls.length, model.count - index)
        for (var i = 0; i < count; ++i) {
            var url = String(urls[i])
            if (fileNameContainer.validFileExtension(url))
                model.setProperty(index + i, "stemPath", url)
        }
        mouseHandle.pressedIndex = -1
    }

    objectName: "stemRow" + index
    width: ListView.view ? ListView.view.width : 0
    height: fileNameContainer.height
    radius: 3
    isLoaded: model.stemPath !== ""
    contentColor: scheme.mainColor
    color: isLoaded ? scheme.darkColor : scheme.inactiveColor

    onContentColorChanged: updateColors()
    Component.onCompleted: updateColors()

    TextInput {
        id: stemNameInput

        objectName: "stemNameInput"
        x: 15
        y: stemSelectionBar.isLoaded ? 0 : stemSelectionBar.height / 2 + 8
        width: stemSelectionBar.textInputWidth
        height: stemSelectionBar.isLoaded ? stemSelectionBar.height : 0
        // An empty row's name cannot be edited; disabling also takes the focus
        // away when a row loses its file while its name is being edited.
        enabled: stemSelectionBar.isLoaded
        activeFocusOnPress: stemSelectionBar.isLoaded
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 13
        font.bold: true
        color: stemSelectionBar.contentColor
        opacity: stemSelectionBar.isLoaded ? 1.0 : 0.5
        maximumLength: 14
        selectByMouse: true
        selectionColor: Color.mediumGray
        selectedTextColor: Color.black
        text: stemFileArea.stemNames[index]

        onTextChanged: stemFileArea.stemNames[index] = text
    }

    Rectangle {
        x: stemNameInput.x + stemSelectionBar.textInputWidth - 1
        width: 1
        height: parent.height
        color: "black"
        visible: stemSelectionBar.isLoaded
    }

    Rectangle {
        id: colorDot

        objectName: "colorDot"
        x: 160
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: width / 2
        color: stemSelectionBar.contentColor
        visible: stemSelectionBar.isLoaded

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: stemSelectionBar.toggleColorPicker()
        }
    }

    // Lives in the list view itself, so that it can be dragged over the other rows.
    FileNameContainer {
        id: fileNameContainer

        readonly property bool dragged: stemSelectionBar.mouseHandle !== null
                                        && stemSelectionBar.mouseHandle.pressedIndex === model.contentIndex
        readonly property Item view: stemSelectionBar.ListView.view

        objectName: "stemPlate" + index
        parent: view
        // The positions read the glide behaviours' state, so a behaviour is
        // switched before the position it animates is written.
        x: xGlide.enabled ? stemSelectionBar.x - view.contentX + stemSelectionBar.stemNameFieldWidth
                          : stemSelectionBar.mouseHandle.mouseX - stemSelectionBar.mouseHandle.pressedXPos
                            + stemSelectionBar.stemNameFieldWidth
        y: yGlide.enabled ? stemSelectionBar.y - view.contentY
                          : stemSelectionBar.mouseHandle.mouseY - height / 2
        z: dragged ? 10 : 0
        scale: dragged ? 1.03 : 1.0
        width: stemSelectionBar.width - stemSelectionBar.stemNameFieldWidth
        colorSchemaIndex: stemSelectionBar.colorSchemaIndex
        color: mainColor
        opacity: stemSelectionBar.isLoaded ? 1.0 : 0.0
        displayName: FileHandling.filenameFromUri(model.stemPath)
        active: stemSelectionBar.isLoaded && stemSelectionBar.mouseHandle !== null
                && stemSelectionBar.mouseHandle.pressedIndex === -1
                && stemSelectionBar.mouseHandle.containsMouse
                && stemSelectionBar.mouseHandle.index === index

        onReplaceFile: stemSelectionBar.mouseHandle.openDialog()
        onDeleteFile: model.stemPath = ""

        Behavior on x {
            id: xGlide

            enabled: !fileNameContainer.dragged

            NumberAnimation { duration: stemSelectionBar.animationDuration; easing.type: Easing.OutBack }
        }
        Behavior on y {
            id: yGlide

            enabled: !fileNameContainer.dragged

            NumberAnimation { duration: stemSelectionBar.animationDuration; easing.type: Easing.OutBack }
        }
        Behavior on scale { NumberAnimation { duration: 200 } }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]

        onDropped: {
            stemSelectionBar.dropFiles(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }
}
