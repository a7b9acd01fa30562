import QtQuick 2.2
import QtQuick.Dialogs 1.2
import "./../../Definitions"

// The four stem rows: files chosen by dialog or drop, reordered by dragging a
// row's file plate, names edited in place and colours picked per row.
//
// Orders: a row's name, colour scheme and stemColors entry belong to its
// position (row r); its file belongs to the model entry shown there, which
// moves when dragged and carries its contentIndex (the stem deck's player
// number) along.
Item {
    id: stemFileArea

    property alias stemDataModel: listView.model
    property var defaultColorSchemas: [0, 4, 8, 12]
    property var stemNames: ["Drums", "Bass", "Synths", "Vox"]
    property var stemColors: ["#000000", "#000000", "#000000", "#000000"]

    // The stem dialog's acceptance: the target row is cleared first (so that a
    // replaced file goes), then the chosen files fill it and the rows below
    // in order; a row below that already holds a file keeps it and that
    // chosen file is left out.
    function acceptStemFiles(fileUrls) {
        var target = stemFileDialog.targetIndex
        if (target >= 0 && target < dataModel.count) {
            dataModel.setProperty(target, "stemPath", "")
            var count = Math.min(fileUrls.length, dataModel.count - target)
            for (var i = 0; i < count; ++i) {
                if (dataModel.get(target + i).stemPath === "")
                    dataModel.setProperty(target + i, "stemPath", String(fileUrls[i]))
            }
        }
        mouseArea.pressedIndex = -1
    }

    // A dot click: shows the picker for the row, or hides a visible picker.
    function toggleColorPicker(row, schemaIndex, x, y) {
        if (colorPicker.visible) {
            colorPicker.visible = false
            return
        }
        listView.currentIndex = row
        colorPicker.row = row
        colorPicker.pickedIndex = schemaIndex
        colorPicker.x = x
        colorPicker.y = y
        colorPicker.visible = true
    }

    // The scheme goes to the row the picker was opened for, even when a click
    // on another row's dot hid it.
    function applyPickedScheme() {
        if (colorPicker.row < 0)
            return
        var schemas = defaultColorSchemas.slice()
        schemas[colorPicker.row] = colorPicker.pickedIndex
        defaultColorSchemas = schemas
    }

    height: 172
    anchors.margins: appMargins / 2

    ListModel {
        id: dataModel

        // One empty entry per stem player, numbered in the current row order.
        function setDefaultStemDataModel() {
            for (var i = 0; i < audioEngine.stemDeck.playerCount; ++i) {
                var entry = { contentIndex: i, stemPath: "", mute: false }
                if (i < count)
                    set(i, entry)
                else
                    append(entry)
            }
        }

        Component.onCompleted: setDefaultStemDataModel()
    }

    MouseArea {
        id: mouseArea

        // The row under the pointer, -1 when none.
        property int index: containsMouse || pressed ? rowAt(mouseX, mouseY) : -1
        // contentIndex of the entry being dragged, -1 when none.
        property int pressedIndex: -1
        property real pressedXPos: 0
        // The row the dragged entry is at now.
        property int viewIndex: -1

        function rowAt(x, y) {
            return listView.indexAt(x + listView.contentX, y + listView.contentY)
        }

        function openDialog() {
            openDialogForRow(index)
        }

        function openDialogForRow(row) {
            if (row < 0)
                return
            stemFileDialog.targetIndex = row
            stemFileDialog.open()
        }

        function endDrag() {
            pressedIndex = -1
            pressedXPos = 0
        }

        objectName: "stemListMouseArea"
        anchors.fill: parent
        hoverEnabled: true

        // (The pointer position properties are updated only after this handler.)
        onPressed: {
            var row = rowAt(mouse.x, mouse.y)
            if (row < 0)
                return
            if (dataModel.get(row).stemPath === "" && pressedIndex === -1)
                openDialogForRow(row)
            pressedIndex = dataModel.get(row).contentIndex
            viewIndex = row
            pressedXPos = mouse.x
        }
        onPositionChanged: {
            if (!pressed || pressedIndex === -1)
                return
            var row = rowAt(mouse.x, mouse.y)
            if (row >= 0 && row !== viewIndex) {
                dataModel.move(viewIndex, row, 1)
                viewIndex = row
            }
        }
        onReleased: endDrag()
        // A press whose grab is taken away (a dialog window opening) ends like a release.
        onCanceled: endDrag()

        ListView {
            id: listView

            anchors.fill: parent
            interactive: false
            spacing: appMargins / 4
            model: dataModel

            delegate: StemSelectionBar {
                mouseHandle: mouseArea
                colorSchemaIndex: stemFileArea.defaultColorSchemas[index] !== undefined
                                  ? stemFileArea.defaultColorSchemas[index] : 4 * index
            }
        }
    }

    ColorPicker {
        id: colorPicker

        // The row the picker was opened for.
        property int row: -1

        objectName: "colorPicker"

        onVisibleChanged: {
            if (!visible)
                stemFileArea.applyPickedScheme()
        }
    }

    FileDialog {
        id: stemFileDialog

        property int targetIndex: -1

        objectName: "stemFileDialog"
        selectExisting: true
        selectMultiple: true
        nameFilters: ["Audio files (" + FileType.audioFileFilter() + ")"]

        onAccepted: stemFileArea.acceptStemFiles(fileUrls)
        onRejected: mouseArea.pressedIndex = -1
    }
}
