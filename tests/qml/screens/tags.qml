import QtQuick 2.2
import QtQuick.Window 2.2
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane"
import "qrc:/qml/Overlays"

// The tag area where the main view puts it, over a stand-in stem area: at rest
// and grown, without and with tags and cover, and a portrait cover hovered.
Rectangle {
    id: scene

    property int appMargins: 16
    readonly property var shots: ["less-empty", "less-filled", "more-empty", "more-filled", "cover-hover"]
    property int shotCount: shots.length
    property int shotDelay: 600
    property string dir: ""

    function tagArea() {
        return loader.item
    }

    function fill(on) {
        var tags = {
            track: "Night Drive", artist: "Anna Kovač", release: "Low Light EP", remixer: "J. Doe",
            mix: "Extended Mix", producer: "Anna Kovač & Ben Ortiz", label: "Morvane Records",
            genre: "Deep House", track_no: "3", track_count: "12", catalog_no: "MVR-0042",
            year: "2026", isrc: "DE-A12-26-00042"
        }
        for (var member in tags)
            tagArea().trackMetadata[member] = on ? tags[member] : ""
        tagArea().trackMetadata.coverArtPath = on ? testSupport.fileUrl(dir + "/landscape.png") : ""
    }

    function prepareShot(i) {
        var hovered = shots[i] === "cover-hover"
        testSupport.sendMouseMove(scene.Window.window, hovered ? 15 + 45 : scene.width - 2,
                                  hovered ? 15 + 30 : scene.height - 2, 0, 0)
        fill(shots[i].indexOf("filled") >= 0 || hovered)
        if (hovered)
            tagArea().trackMetadata.coverArtPath = testSupport.fileUrl(dir + "/portrait.jpg")
        tagArea().metadataTextEditArea.state = shots[i].indexOf("more") === 0 ? "more" : "less"
        return shots[i]
    }

    width: 800
    height: 330
    color: Color.mainBgColor

    Component.onCompleted: {
        dir = testSupport.makeTempDir()
        testSupport.writeImage(dir + "/landscape.png", 160, 100, "#4a7bd0", "PNG")
        testSupport.writeImage(dir + "/portrait.jpg", 60, 120, "#d08a4a", "JPG")
        // The stock file dialog keeps settings and warns without these.
        Qt.application.organization = "Morvane Tests"
        Qt.application.domain = "tests.morvane"
        loader.active = true
    }

    // Where the stem area begins (defaultHeight + 2 × appMargins below the
    // view's top, the header left out), so the dimming shows over something.
    Column {
        x: appMargins
        y: 120
        width: parent.width - 2 * appMargins
        spacing: 8

        Repeater {
            model: 5

            Rectangle {
                width: parent.width
                height: 32
                radius: 3
                color: Color.areaBgColor
            }
        }
    }

    Rectangle {
        id: greyOutOverlay

        y: loader.item ? loader.item.y + loader.item.height : 0
        width: parent.width
        height: parent.height - y
        z: 0.5
        color: Color.areaBgColor
        opacity: 0.75
    }

    Loader {
        id: loader

        active: false
        z: 1
        sourceComponent: TagEditArea {
            x: appMargins - 1
            y: appMargins - 1
            width: scene.width - x - appMargins
        }
    }

    OverlayManager {
        id: overlayManager
    }
}
