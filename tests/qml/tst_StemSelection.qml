import QtQuick 2.2
import QtQuick.Window 2.7
import QtTest 1.0
import morvane 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane/FileSelectionArea"

// The stem rows and the master row: files by dialog and drop, reordering by
// dragging, names, colours, and the plate's buttons, driven by mouse and keys.
Item {
    id: root

    property int appMargins: 16

    width: 720
    height: 420

    AudioEngine { id: audioEngine }

    Component {
        id: listComponent

        StemSelectionList { width: 640 }
    }

    Component {
        id: masterComponent

        MasterSelectionBar { y: 300; width: 640 }
    }

    SignalSpy {
        id: dialogFrames

        signalName: "frameSwapped"
    }

    TestCase {
        id: testCase

        property var list: null
        property string dir: ""

        name: "StemSelection"
        when: windowShown

        function initTestCase() {
            // The file dialogs keep their own settings, which need an organisation
            // name; the program's start-up gives one.
            if (Qt.application.organization === "")
                Qt.application.organization = "Kelv"
            dir = testSupport.makeTempDir()
        }

        function init() {
            activateTestWindow()
            list = createTemporaryObject(listComponent, root)
            verify(list !== null)
            compare(list.stemDataModel.count, 4)
            // The list view makes its rows when it is first laid out.
            tryVerify(function() { return findChild(list, "stemRow3") !== null })
            // The plates glide to their rows' first places.
            for (var r = 0; r < 4; ++r)
                tryCompare(plate(r), "y", row(r).y)
        }

        function activateTestWindow() {
            var window = root.Window.window
            window.requestActivate()
            tryVerify(function() { return window.active }, 2000)
        }

        function url(name) {
            return testSupport.fileUrl(dir + "/" + name)
        }

        function urls(names) {
            return names.map(function(name) { return name === "" ? "" : url(name) })
        }

        function fill(names) {
            var entries = urls(names)
            for (var i = 0; i < entries.length; ++i)
                list.stemDataModel.setProperty(i, "stemPath", entries[i])
        }

        function rowPaths() {
            var out = []
            for (var i = 0; i < list.stemDataModel.count; ++i)
                out.push(list.stemDataModel.get(i).stemPath)
            return out
        }

        function contentIndices() {
            var out = []
            for (var i = 0; i < list.stemDataModel.count; ++i)
                out.push(list.stemDataModel.get(i).contentIndex)
            return out
        }

        function row(r) {
            var item = findChild(list, "stemRow" + r)
            verify(item !== null, "row " + r)
            return item
        }

        function plate(r) {
            var item = findChild(list, "stemPlate" + r)
            verify(item !== null, "plate " + r)
            return item
        }

        function mouseHandle() {
            return findChild(list, "stemListMouseArea")
        }

        // Waits until the dialog shows in a window of its own, has the focus and
        // has drawn a frame (so it is mapped: closing it earlier would leave its
        // deferred focus request to an unmapped window, an X error).
        function waitForDialogWindow(dialog) {
            verify(dialog.visible)
            tryVerify(function() {
                var window = dialog.contentItem.Window.window
                return window !== null && window !== root.Window.window && window.visible && window.active
            }, 5000)
            var window = dialog.contentItem.Window.window
            dialogFrames.clear()
            dialogFrames.target = window
            window.update()
            dialogFrames.wait(5000)
            dialogFrames.target = null
        }

        function closeDialog(dialog) {
            var window = dialog.contentItem.Window.window
            dialog.close()
            tryVerify(function() { return !window.visible })
            activateTestWindow()
        }

        function rejectDialog(dialog) {
            var window = dialog.contentItem.Window.window
            dialog.reject()
            tryVerify(function() { return !window.visible })
            activateTestWindow()
        }

        function hoverPlate(r) {
            mouseMove(plate(r), 60, 20)
        }

        // Drops as a file manager does, at (x, y) of `item`.
        function drop(item, x, y, names) {
            var p = item.mapToItem(null, x, y)
            return testSupport.dropUrls(root.Window.window, p.x, p.y, urls(names))
        }

        function test_dialogsOpenInWindowsOfTheirOwn_data() {
            return [
                { tag: "stem", objectName: "stemFileDialog" },
                { tag: "master", objectName: "masterFileDialog" }
            ]
        }

        // A press on an empty row opens its dialog; a dialog that fails to load
        // would show nothing (and warn, which fails the test).
        function test_dialogsOpenInWindowsOfTheirOwn(data) {
            var master = createTemporaryObject(masterComponent, root)
            var owner = data.tag === "stem" ? list : master
            var dialog = findChild(owner, data.objectName)
            verify(dialog !== null)
            compare(dialog.nameFilters, ["Audio files ( *.wav *.wave *.aif *.aiff *.mp4 *.m4a)"])
            verify(dialog.selectMultiple)
            verify(dialog.selectExisting)
            mouseClick(owner, 300, data.tag === "stem" ? 64 : 20)
            waitForDialogWindow(dialog)
            rejectDialog(dialog)
            verify(!dialog.visible)
        }

        function test_dialogFillsRows_data() {
            return [
                { tag: "three files into empty row 2", before: ["", "", "", ""], open: "press", row: 1,
                  chosen: ["a.wav", "b.wav", "c.wav"], after: ["", "a.wav", "b.wav", "c.wav"] },
                { tag: "three files into row 4", before: ["", "", "", ""], open: "press", row: 3,
                  chosen: ["a.wav", "b.wav", "c.wav"], after: ["", "", "", "a.wav"] },
                { tag: "row 3 already filled", before: ["", "", "x.wav", ""], open: "press", row: 1,
                  chosen: ["a.wav", "b.wav", "c.wav"], after: ["", "a.wav", "x.wav", "c.wav"] },
                { tag: "Replace on row 1, row 2 empty", before: ["x.wav", "", "", ""], open: "replace", row: 0,
                  chosen: ["a.wav", "b.wav"], after: ["a.wav", "b.wav", "", ""] },
                { tag: "Replace on row 1, row 2 filled", before: ["x.wav", "y.wav", "", ""], open: "replace",
                  row: 0, chosen: ["a.wav", "b.wav"], after: ["a.wav", "y.wav", "", ""] },
                { tag: "cancelled", before: ["x.wav", "", "", ""], open: "press", row: 1, chosen: null,
                  after: ["x.wav", "", "", ""] }
            ]
        }

        function test_dialogFillsRows(data) {
            fill(data.before)
            var dialog = findChild(list, "stemFileDialog")
            var target = row(data.row)
            if (data.open === "press") {
                mouseClick(target, 300, 20)
            } else {
                hoverPlate(data.row)
                var replace = findChild(plate(data.row), "replaceButton")
                tryCompare(replace, "visible", true)
                mouseClick(replace)
            }
            waitForDialogWindow(dialog)
            compare(dialog.targetIndex, data.row)
            if (data.chosen === null) {
                rejectDialog(dialog)
            } else {
                closeDialog(dialog)
                // What the dialog's onAccepted does with the chosen files.
                list.acceptStemFiles(urls(data.chosen))
            }
            compare(rowPaths(), urls(data.after))
            compare(contentIndices(), [0, 1, 2, 3])
            compare(mouseHandle().pressedIndex, -1)
        }

        function test_dropOnRows_data() {
            return [
                { tag: "mixed extensions on row 1", before: ["", "", "", ""], row: 0, x: 100,
                  dropped: ["a.wav", "b.txt", "c.aiff", "d.m4a"], after: ["a.wav", "", "c.aiff", "d.m4a"] },
                { tag: "a foreign file keeps the present one", before: ["w.wav", "x.wav", "y.wav", "z.wav"],
                  row: 0, x: 400, dropped: ["a.wav", "b.txt"], after: ["a.wav", "x.wav", "y.wav", "z.wav"] },
                { tag: "replaces present files", before: ["w.wav", "x.wav", "y.wav", "z.wav"], row: 1, x: 400,
                  dropped: ["a.wave", "b.mp4"], after: ["w.wav", "a.wave", "b.mp4", "z.wav"] },
                { tag: "more files than rows", before: ["", "", "", ""], row: 2, x: 100,
                  dropped: ["a.wav", "b.wav", "c.wav", "d.wav"], after: ["", "", "a.wav", "b.wav"] },
                { tag: "upper-case extensions", before: ["", "", "", ""], row: 1, x: 400,
                  dropped: ["A.WAV", "B.AIF", "C.M4A"], after: ["", "A.WAV", "B.AIF", "C.M4A"] },
                { tag: "a dot only in the folder", before: ["", "", "", ""], row: 0, x: 100,
                  dropped: ["my.wav/take", "b.wav"], after: ["", "b.wav", "", ""] }
            ]
        }

        function test_dropOnRows(data) {
            fill(data.before)
            // A drop lands on the row's own area as well as on its file plate.
            verify(drop(row(data.row), data.x, 20, data.dropped))
            compare(rowPaths(), urls(data.after))
            compare(contentIndices(), [0, 1, 2, 3])
            compare(mouseHandle().pressedIndex, -1)
        }

        function test_dropOnMasterRow_data() {
            return [
                { tag: "a text file is ignored", before: "", dropped: ["notes.txt"], after: "" },
                { tag: "a text file first is ignored", before: "m.wav", dropped: ["notes.txt", "a.wav"],
                  after: "m.wav" },
                { tag: "of three the first", before: "", dropped: ["a.aif", "b.wav", "c.wav"], after: "a.aif" },
                { tag: "replaces the present file", before: "m.wav", dropped: ["a.wav"], after: "a.wav" },
                { tag: "upper-case extension", before: "", dropped: ["MIX.M4A"], after: "MIX.M4A" }
            ]
        }

        function test_dropOnMasterRow(data) {
            var master = createTemporaryObject(masterComponent, root)
            master.masterUrl = data.before === "" ? "" : url(data.before)
            verify(drop(master, 400, 20, data.dropped))
            compare(master.masterUrl, data.after === "" ? "" : url(data.after))
        }

        function test_masterDialogTakesTheFirstFile_data() {
            return [
                { tag: "three files", chosen: ["a.wav", "b.wav", "c.wav"], after: "a.wav" },
                { tag: "one file", chosen: ["b.aiff"], after: "b.aiff" }
            ]
        }

        function test_masterDialogTakesTheFirstFile(data) {
            var master = createTemporaryObject(masterComponent, root)
            var dialog = findChild(master, "masterFileDialog")
            mouseClick(master, 300, 20)
            waitForDialogWindow(dialog)
            closeDialog(dialog)
            // What the dialog's onAccepted does with the chosen files.
            master.acceptMasterFiles(urls(data.chosen))
            compare(master.masterUrl, url(data.after))
            // A press on a loaded row opens nothing.
            mouseClick(master, 100, 20)
            wait(100)
            verify(!dialog.visible)
        }

        function test_masterPlateButtons() {
            var master = createTemporaryObject(masterComponent, root)
            var plate = findChild(master, "masterPlate")
            var replace = findChild(plate, "replaceButton")
            var remove = findChild(plate, "deleteButton")
            mouseMove(master, 300, 20)
            verify(!replace.visible)
            master.masterUrl = url("m.wav")
            compare(plate.displayName, "m.wav")
            mouseMove(master, 310, 20)
            tryCompare(replace, "visible", true)
            tryCompare(remove, "opacity", 0.7)
            mouseMove(root, 5, 5)
            tryCompare(replace, "visible", false)

            mouseMove(master, 300, 20)
            tryCompare(replace, "visible", true)
            mouseClick(replace)
            var dialog = findChild(master, "masterFileDialog")
            waitForDialogWindow(dialog)
            rejectDialog(dialog)
            compare(master.masterUrl, url("m.wav"))

            mouseMove(master, 300, 20)
            tryCompare(remove, "visible", true)
            mouseClick(remove)
            compare(master.masterUrl, "")
            tryCompare(remove, "visible", false)
        }

        function test_dragReordersFiles_data() {
            return [
                { tag: "row by row", down: [24, 36, 48, 60, 72, 84, 96, 108], up: [96, 84, 72, 60, 48, 36, 24, 16] },
                { tag: "in one move", down: [108], up: [16] }
            ]
        }

        function test_dragReordersFiles(data) {
            fill(["a.wav", "b.wav", "c.wav", "d.wav"])
            var colorsBefore = list.stemColors.map(String)
            var schemasBefore = [0, 1, 2, 3].map(function(r) { return row(r).colorSchemaIndex })
            var dragged = plate(0)
            var handle = mouseHandle()

            mousePress(list, 400, 20)
            compare(handle.pressedIndex, 0)
            tryCompare(dragged, "scale", 1.03)
            for (var i = 0; i < data.down.length; ++i) {
                var y = data.down[i]
                mouseMove(list, 410, y, -1, Qt.LeftButton)
                wait(10)
                // The dragged plate follows the pointer over the other rows.
                compare(dragged.y, y - dragged.height / 2)
                compare(dragged.x, 410 - 400 + 184)
                compare(dragged.z, 10)
            }
            compare(handle.viewIndex, 2)
            mouseRelease(list, 410, 108)
            compare(handle.pressedIndex, -1)
            compare(rowPaths(), urls(["b.wav", "c.wav", "a.wav", "d.wav"]))
            compare(contentIndices(), [1, 2, 0, 3])
            // The plate settles on its new row (rows 40 high, 4 apart), the others on theirs.
            tryCompare(row(2), "y", 88)
            tryCompare(dragged, "y", 88)
            tryCompare(dragged, "x", 184)
            tryCompare(dragged, "scale", 1.0)
            compare(dragged.displayName, "a.wav")
            tryCompare(plate(0), "y", 0)
            compare(plate(0).displayName, "b.wav")

            // Names and colours stay with the rows.
            for (var r = 0; r < 4; ++r) {
                compare(findChild(row(r), "stemNameInput").text, ["Drums", "Bass", "Synths", "Vox"][r])
                compare(row(r).colorSchemaIndex, schemasBefore[r])
                compare(String(findChild(row(r), "colorDot").color), colorsBefore[r])
            }
            compare(list.stemNames, ["Drums", "Bass", "Synths", "Vox"])
            compare(list.stemColors.map(String), colorsBefore)

            // And back up from row 3 to row 1.
            mousePress(list, 300, 108)
            compare(handle.pressedIndex, 0)
            for (i = 0; i < data.up.length; ++i) {
                mouseMove(list, 300, data.up[i], -1, Qt.LeftButton)
                wait(10)
            }
            mouseRelease(list, 300, 16)
            compare(rowPaths(), urls(["a.wav", "b.wav", "c.wav", "d.wav"]))
            compare(contentIndices(), [0, 1, 2, 3])
            compare(list.stemColors.map(String), colorsBefore)
            tryCompare(dragged, "y", 0)
        }

        function test_pressBetweenRowsDoesNothing() {
            fill(["a.wav", "", "", ""])
            mousePress(list, 400, 42)
            compare(mouseHandle().pressedIndex, -1)
            mouseMove(list, 400, 100, -1, Qt.LeftButton)
            mouseRelease(list, 400, 100)
            compare(rowPaths(), urls(["a.wav", "", "", ""]))
            verify(!findChild(list, "stemFileDialog").visible)
        }

        function test_nameKeepsFourteenCharacters() {
            fill(["a.wav", "", "", ""])
            var input = findChild(row(0), "stemNameInput")
            mouseClick(input, 30, input.height / 2)
            verify(input.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            var typed = "Percussion Loop"
            compare(typed.length, 15)
            for (var i = 0; i < typed.length; ++i)
                keyClick(typed.charAt(i))
            compare(input.text, "Percussion Loo")
            compare(list.stemNames, ["Percussion Loo", "Bass", "Synths", "Vox"])
        }

        function test_emptyRowNameCannotBeEdited_data() {
            return [
                { tag: "empty from the start", emptyLater: false },
                { tag: "emptied while edited", emptyLater: true }
            ]
        }

        function test_emptyRowNameCannotBeEdited(data) {
            var input = findChild(row(1), "stemNameInput")
            if (data.emptyLater) {
                fill(["", "b.wav", "", ""])
                mouseClick(input, 30, input.height / 2)
                verify(input.activeFocus)
                hoverPlate(1)
                var remove = findChild(plate(1), "deleteButton")
                tryCompare(remove, "visible", true)
                mouseClick(remove)
                compare(rowPaths(), ["", "", "", ""])
            } else {
                // Where the name shows on an empty row, a press opens the dialog.
                mouseClick(row(1), 30, row(1).height / 2 + 8)
                var dialog = findChild(list, "stemFileDialog")
                waitForDialogWindow(dialog)
                rejectDialog(dialog)
            }
            verify(!input.activeFocus)
            keyClick("X")
            keyClick(Qt.Key_Backspace)
            compare(input.text, "Bass")
            compare(list.stemNames, ["Drums", "Bass", "Synths", "Vox"])
        }

        function test_colorPickerGivesTheRowItsScheme() {
            fill(["a.wav", "b.wav", "", ""])
            var picker = findChild(list, "colorPicker")
            var dot = findChild(row(1), "colorDot")
            verify(!picker.visible)
            mouseClick(dot)
            verify(picker.visible)
            compare(picker.pickedIndex, 4)
            compare(picker.x, 150)
            compare(picker.y, 43)
            compare(picker.width, 116)
            compare(picker.height, 116)
            // A press on the picker between its swatches reaches no row underneath
            // (here empty row 3, whose press would open the dialog).
            mouseClick(picker, 3, 58)
            verify(picker.visible)
            verify(!findChild(list, "stemFileDialog").visible)
            compare(mouseHandle().pressedIndex, -1)

            mouseClick(findChild(picker, "colorCell9"), 12, 12)
            verify(!picker.visible)
            compare(list.defaultColorSchemas, [0, 9, 8, 12])
            var turquois = Color.palette_i(9)
            compare(String(list.stemColors[1]), String(turquois.mainColor))
            compare(String(row(1).color), String(turquois.darkColor))
            compare(String(dot.color), String(turquois.mainColor))
            compare(String(plate(1).color), String(turquois.mainColor))
            compare(plate(1).colorSchemaIndex, 9)
            // The other rows keep theirs.
            compare(String(list.stemColors[0]), String(Color.palette_i(0).mainColor))
            compare(String(list.stemColors[2]), String(Color.palette_i(8).mainColor))
        }

        function test_secondDotClickHidesThePicker_data() {
            return [
                { tag: "left button", button: Qt.LeftButton },
                { tag: "right button", button: Qt.RightButton }
            ]
        }

        // The picker opened on row 3 covers its own dot; the dot of row 1 lies
        // above it. Hiding it that way picks nothing, for neither row.
        function test_secondDotClickHidesThePicker(data) {
            fill(["a.wav", "b.wav", "c.wav", ""])
            var picker = findChild(list, "colorPicker")
            mouseClick(findChild(row(2), "colorDot"), 8, 8, data.button)
            verify(picker.visible)
            compare(picker.pickedIndex, 8)
            mouseClick(findChild(row(0), "colorDot"), 8, 8, data.button)
            verify(!picker.visible)
            compare(list.defaultColorSchemas, [0, 4, 8, 12])
            compare(String(list.stemColors[0]), String(Color.palette_i(0).mainColor))
            compare(String(list.stemColors[2]), String(Color.palette_i(8).mainColor))
            // Open again from row 1: the picker shows row 1's scheme there.
            mouseClick(findChild(row(0), "colorDot"), 8, 8, data.button)
            verify(picker.visible)
            compare(picker.pickedIndex, 0)
            compare(picker.y, 0)
        }

        function test_plateButtonsShowOnTheHoveredLoadedRow() {
            fill(["a.wav", "b.wav", "", ""])
            var replace0 = findChild(plate(0), "replaceButton")
            var replace1 = findChild(plate(1), "replaceButton")
            var remove1 = findChild(plate(1), "deleteButton")
            verify(!replace0.visible)
            hoverPlate(0)
            tryCompare(replace0, "opacity", 0.7)
            verify(!replace1.visible)
            // "Replace" sits at the right edge, "Delete" 8 to its left.
            var p = plate(0)
            compare(replace0.mapToItem(p, 0, 0).x, p.width - 8 - 72)
            compare(findChild(p, "deleteButton").mapToItem(p, 0, 0).x, p.width - 8 - 72 - 8 - 72)
            compare(replace0.mapToItem(p, 0, 0).y, 8)
            compare(replace0.height, 24)

            hoverPlate(1)
            tryCompare(replace0, "visible", false)
            tryCompare(replace1, "visible", true)
            // An empty row shows none.
            mouseMove(row(2), 400, 20)
            tryCompare(replace1, "visible", false)
            verify(!findChild(plate(2), "replaceButton").visible)
            mouseMove(root, 700, 400)
            wait(150)
            verify(!replace0.visible && !replace1.visible)

            // "Delete" clears the row's file; its entry keeps its number.
            hoverPlate(1)
            tryCompare(remove1, "visible", true)
            mouseClick(remove1)
            compare(rowPaths(), urls(["a.wav", "", "", ""]))
            compare(contentIndices(), [0, 1, 2, 3])
            compare(plate(1).opacity, 0)
        }

        function test_plateShowsTheFileNameAsItIs_data() {
            return [
                { tag: "blank", name: "Kick Drum.wav" },
                { tag: "hash and percent", name: "#1 at 50%.wav" },
                { tag: "quotes", name: "the \"final\" 'mix'.aiff" },
                { tag: "non-ASCII", name: "Chœur – ÄÖÜ ß 日本.wav" },
                { tag: "escape-like", name: "a%20b%zz.wav" }
            ]
        }

        function test_plateShowsTheFileNameAsItIs(data) {
            var master = createTemporaryObject(masterComponent, root)
            verify(drop(row(0), 100, 20, [data.name]))
            compare(plate(0).displayName, data.name)
            compare(findChild(plate(0), "fileNameText").text, data.name)
            list.stemDataModel.setProperty(1, "stemPath", url(data.name))
            compare(plate(1).displayName, data.name)
            verify(drop(master, 100, 20, [data.name]))
            compare(findChild(master, "masterPlate").displayName, data.name)
        }

        function test_resetRenumbersInRowOrder() {
            fill(["a.wav", "b.wav", "c.wav", "d.wav"])
            list.stemDataModel.move(0, 3, 1)
            list.stemNames[2] = "Keys"
            compare(contentIndices(), [1, 2, 3, 0])
            list.stemDataModel.setDefaultStemDataModel()
            compare(rowPaths(), ["", "", "", ""])
            compare(contentIndices(), [0, 1, 2, 3])
            compare(list.stemNames, ["Drums", "Bass", "Keys", "Vox"])
            compare(list.stemDataModel.get(0).mute, false)
        }
    }
}
