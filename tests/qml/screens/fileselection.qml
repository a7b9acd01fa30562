import QtQuick 2.2
import QtQuick.Window 2.7
import morvane 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane/FileSelectionArea"

// The stem rows and the master row as the stem area lays them out: empty,
// filled with awkward file names (a row hovered), during a drag, with the
// colour picker open, and with the master row hovered.
Rectangle {
    id: scene

    property int appMargins: 16
    readonly property var shots: ["empty", "filled", "drag", "picker", "master-hover"]
    property int shotCount: shots.length
    property int shotDelay: 500
    readonly property var names: [
        "Kick & Snare #1 (50%).wav",
        "Bass – Übergang \"final\" 'v2'.aiff",
        "Synth Pads and Arpeggios from the second session, bounced at 96k, take 14.wav",
        "Хор и Φωνή, lead + doubles.M4A"
    ]

    function url(name) {
        return testSupport.fileUrl("/home/producer/Music/Stems/" + name)
    }

    function list() {
        return loader.item.list
    }

    function findItem(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findItem(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function hover(item, x, y) {
        var p = item.mapToItem(null, x, y)
        testSupport.sendMouseMove(scene.Window.window, p.x, p.y, 0, 0)
    }

    function fill() {
        var model = list().stemDataModel
        model.setDefaultStemDataModel()
        for (var i = 0; i < names.length; ++i)
            model.setProperty(i, "stemPath", url(names[i]))
        loader.item.master.masterUrl = url("Master Mixdown (final) #3 – 24 bit.wav")
    }

    function prepareShot(i) {
        var mouseArea = findItem(list(), "stemListMouseArea")
        mouseArea.pressedIndex = -1
        hover(scene, scene.width - 1, scene.height - 1)
        if (i === 0) {
            list().stemDataModel.setDefaultStemDataModel()
            loader.item.master.masterUrl = ""
        } else if (i === 1) {
            fill()
            hover(list(), 420, 64)
        } else if (i === 2) {
            // Row 1's file held by the pointer between rows 2 and 3, the
            // entries already moved one place.
            fill()
            mouseArea.pressedXPos = 400
            mouseArea.pressedIndex = 0
            list().stemDataModel.move(0, 1, 1)
            hover(list(), 430, 80)
        } else if (i === 3) {
            fill()
            list().defaultColorSchemas = [0, 4, 9, 12]
            findItem(list(), "stemRow1").toggleColorPicker()
        } else {
            fill()
            findItem(list(), "colorPicker").visible = false
            hover(loader.item.master, 300, 20)
        }
        return shots[i]
    }

    width: 656
    height: 300
    color: Color.areaBgColor

    Component.onCompleted: {
        // The file dialogs keep their own settings, which need an organisation name.
        if (Qt.application.organization === "")
            Qt.application.organization = "Kelv"
        loader.active = true
    }

    AudioEngine { id: audioEngine }

    Loader {
        id: loader

        anchors.fill: parent
        active: false

        sourceComponent: Item {
            property alias list: stemFileArea
            property alias master: masterSelection

            z: 0

            StemSelectionList {
                id: stemFileArea

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                z: 1
            }

            MasterSelectionBar {
                id: masterSelection

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: stemFileArea.bottom
                anchors.margins: appMargins / 2
            }
        }
    }
}
