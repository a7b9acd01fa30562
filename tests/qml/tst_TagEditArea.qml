import QtQuick 2.2
import QtQuick.Window 2.2
import QtTest 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane"
import "qrc:/qml/Overlays"

// The tag area as the main view holds it: below it the dimming rectangle with
// the main view's press handling, above everything the overlay manager. The
// tag area is made once the application identifiers are set (initTestCase).
Item {
    id: view

    property int appMargins: 16
    property Item tagArea: null

    width: 800
    height: 420

    Component {
        id: tagAreaComponent

        TagEditArea {
            x: appMargins - 1
            y: appMargins - 1
            width: view.width - x - appMargins
            z: 1
        }
    }

    Rectangle {
        id: greyOutOverlay

        y: tagArea ? tagArea.y + tagArea.height : 0
        width: parent.width
        height: parent.height - y
        z: 0.5
        color: Color.areaBgColor
        opacity: 0.75

        MouseArea {
            anchors.fill: parent
            enabled: tagArea !== null && tagArea.metadataTextEditArea.state === "more"
            onPressed: tagArea.metadataTextEditArea.state = "less"
        }
    }

    // Stands for something dragged over the window.
    Item {
        id: dragged

        width: 4
        height: 4
        Drag.hotSpot.x: 2
        Drag.hotSpot.y: 2
        Drag.mimeData: { "text/uri-list": "file:///tmp/dragged.png" }
    }

    OverlayManager {
        id: overlayManager

        anchors.fill: parent
        z: 2
    }

    TestCase {
        id: testCase

        property string dir: ""
        property Item album: null
        property var coverDialog: null

        readonly property var fieldRows: [
            { tag: "Track", field: "track_field", member: "track", line: 1 },
            { tag: "Artist", field: "artist_field", member: "artist", line: 2 },
            { tag: "Release", field: "release_field", member: "release", line: 3 },
            { tag: "Remixer", field: "remixer_field", member: "remixer", line: 4 },
            { tag: "Mix", field: "mix_field", member: "mix", line: 5 },
            { tag: "Producer", field: "producer_field", member: "producer", line: 6 },
            { tag: "Label", field: "label_field", member: "label", line: 1 },
            { tag: "Genre", field: "genre_field", member: "genre", line: 2 },
            { tag: "Track No.", field: "track_no_field", member: "track_no", line: 3 },
            { tag: "of", field: "track_count_field", member: "track_count", line: 3 },
            { tag: "Catalog Nr.", field: "catalog_no_field", member: "catalog_no", line: 4 },
            { tag: "Release Year", field: "year_field", member: "year", line: 5 },
            { tag: "ISRC Code", field: "isrc_field", member: "isrc", line: 6 }
        ]

        function fieldArea() {
            return tagArea.metadataTextEditArea
        }

        function field(name) {
            var item = findChild(tagArea, name)
            verify(item !== null, name)
            return item
        }

        function expand() {
            if (fieldArea().state !== "more")
                mouseClick(findChild(tagArea, "optionsLabel"))
            tryCompare(tagArea, "height", 176)
        }

        // Clicks into the field's edit and types the text key by key.
        function typeInto(name, text) {
            var item = field(name)
            mouseClick(item, item.width - 6, item.height / 2)
            var edit = findChild(item, "edit")
            tryCompare(edit, "activeFocus", true)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function coverUrl(name, format) {
            var path = dir + "/" + name
            verify(testSupport.writeImage(path, 120, 80, "#3366cc", format), path)
            return testSupport.fileUrl(path)
        }

        // Drops the URLs on the middle of the cover field through the window, as a
        // file manager does.
        function dropOnCover(urls) {
            var centre = album.mapToItem(null, album.width / 2, album.height / 2)
            return testSupport.dropUrls(view.Window.window, centre.x, centre.y, urls)
        }

        // Whether a visible text item below `item` shows exactly `text`.
        function showsText(item, text) {
            if (!item.visible)
                return false
            if (item.text === text)
                return true
            for (var i = 0; i < item.children.length; ++i) {
                if (showsText(item.children[i], text))
                    return true
            }
            return false
        }

        // Heights of the tag area, with ms since the action, until it reaches
        // `target`. The state change first sets the target height and the
        // transition puts the start height back at once; those two are left out.
        function recordHeights(action, target) {
            var samples = []
            var from = tagArea.height
            var start = Date.now()
            var record = function() { samples.push({ t: Date.now() - start, h: tagArea.height }) }
            tagArea.heightChanged.connect(record)
            action()
            tryCompare(tagArea, "height", target)
            tagArea.heightChanged.disconnect(record)
            var restart = samples.map(function(s) { return s.h }).lastIndexOf(from)
            return samples.slice(restart + 1)
        }

        function initTestCase() {
            dir = testSupport.makeTempDir()
            // Without these the stock file dialog cannot keep its settings and warns.
            Qt.application.organization = "Morvane Tests"
            Qt.application.domain = "tests.morvane"
            tagArea = tagAreaComponent.createObject(view)
            album = findChild(tagArea, "album")
            coverDialog = findChild(tagArea, "coverDialog")
        }

        // Moves the pointer off the tag area; two moves, since a move to where
        // the pointer already is delivers nothing.
        function movePointerAway() {
            mouseMove(view, view.width - 3, view.height - 3)
            mouseMove(view, view.width - 2, view.height - 2)
        }

        function init() {
            tagArea.reset()
            tryCompare(tagArea, "height", 104)
            tryCompare(greyOutOverlay, "opacity", 0.0)
            overlayManager.hideDialog()
            coverDialog.close()
            movePointerAway()
        }

        name: "TagEditArea"
        when: windowShown

        // At the main view's width (769) the full-width fields are 286 wide;
        // positions are in the field area, which starts right of the cover.
        function test_layout_data() {
            return [
                { tag: "Track", name: "track_field", x: 12, y: 8, width: 286 },
                { tag: "Artist", name: "artist_field", x: 11, y: 32, width: 286 },
                { tag: "Release", name: "release_field", x: 11, y: 56, width: 286 },
                { tag: "Remixer", name: "remixer_field", x: 12, y: 80, width: 286 },
                { tag: "Mix", name: "mix_field", x: 8, y: 104, width: 286 },
                { tag: "Producer", name: "producer_field", x: 8, y: 128, width: 286 },
                { tag: "Label", name: "label_field", x: 306, y: 8, width: 286 },
                { tag: "Genre", name: "genre_field", x: 306, y: 32, width: 286 },
                { tag: "Track No.", name: "track_no_field", x: 305, y: 56, width: 150 },
                { tag: "of", name: "track_count_field", x: 455, y: 56, width: 100 },
                { tag: "Catalog Nr.", name: "catalog_no_field", x: 306, y: 81, width: 286 },
                { tag: "Release Year", name: "year_field", x: 306, y: 105, width: 286 },
                { tag: "ISRC Code", name: "isrc_field", x: 306, y: 129, width: 286 },
                { tag: "options button", name: "optionsButton", x: 591, y: 55 + 23 / 3 + 3, width: 88 }
            ]
        }

        function test_layout(data) {
            compare(tagArea.width, 769)
            compare(tagArea.defaultHeight, 88)
            compare(fieldArea().x, 90)
            compare(fieldArea().height, 104 - appMargins - 5)
            var item = field(data.name)
            compare(item.x, data.x)
            compare(item.y, data.y)
            compare(item.width, data.width)
            compare(item.height, 23)
        }

        function test_fieldFeedsItsMember_data() {
            return fieldRows
        }

        // Each field shows its label and fills its own member of the record; the
        // fields of lines 4 to 6 are reachable once the area has grown.
        function test_fieldFeedsItsMember(data) {
            if (data.line > 3)
                expand()
            var item = field(data.field)
            compare(findChild(item, "label").text, data.tag)
            var digitsOnly = ["track_no", "track_count", "year"].indexOf(data.member) >= 0
            var text = digitsOnly ? "42" : "ab c"
            typeInto(data.field, text)
            compare(tagArea.trackMetadata[data.member], text)
            for (var i = 0; i < fieldRows.length; ++i) {
                if (fieldRows[i].member !== data.member)
                    compare(tagArea.trackMetadata[fieldRows[i].member], "", fieldRows[i].member)
            }
        }

        function test_inputRules_data() {
            return [
                { tag: "Track No. refuses letters", field: "track_no_field", member: "track_no", keys: "1a2B3", text: "123" },
                { tag: "Track No. takes many digits", field: "track_no_field", member: "track_no", keys: "123456", text: "123456" },
                { tag: "of refuses letters and signs", field: "track_count_field", member: "track_count", keys: "x7-y.", text: "7" },
                { tag: "year takes four digits at most", field: "year_field", member: "year", keys: "20245", text: "2024" },
                { tag: "year refuses letters", field: "year_field", member: "year", keys: "1a99x2", text: "1992" },
                { tag: "ISRC takes anything", field: "isrc_field", member: "isrc", keys: "de-a1", text: "de-a1" }
            ]
        }

        function test_inputRules(data) {
            expand()
            typeInto(data.field, data.keys)
            compare(tagArea.trackMetadata[data.member], data.text)
        }

        // A validated field also refuses a letter typed into the middle of its digits.
        function test_digitFieldRefusesInsertedLetter() {
            typeInto("track_no_field", "12")
            keyClick(Qt.Key_Left)
            keyClick("q")
            keyClick("9")
            compare(tagArea.trackMetadata.track_no, "192")
        }

        function test_moreOptionsAndBack() {
            var label = findChild(tagArea, "optionsLabel")
            var chevron = findChild(tagArea, "chevron")
            compare(label.text, "More options")
            compare(chevron.rotation, 0)
            compare(tagArea.height, 104)
            compare(greyOutOverlay.opacity, 0.0)

            var grow = recordHeights(function() { mouseClick(label) }, 176)
            compare(label.text, "Less options")
            compare(chevron.rotation, 180)
            compare(greyOutOverlay.opacity, 0.75)
            compare(fieldArea().height, 176 - appMargins - 5)

            // About 250 ms in several steps, none of them back; in-out easing
            // makes the first quarter of the time cover well under a quarter of
            // the way.
            var end = grow[grow.length - 1].t
            // The animation clock steps by frames, so the wall time only roughly matches.
            verify(end >= 120 && end < 1500, "grew in " + end + " ms")
            verify(grow.length >= 4, grow.length + " steps")
            for (var i = 0; i < grow.length; ++i) {
                if (i > 0)
                    verify(grow[i].h >= grow[i - 1].h, JSON.stringify(grow))
                var x = grow[i].t / end
                if (x >= 0.1 && x <= 0.25)
                    verify((grow[i].h - 104) / 72 < 0.7 * x, "early step " + JSON.stringify(grow[i]))
            }

            var shrink = recordHeights(function() { mouseClick(label) }, 104)
            compare(label.text, "More options")
            compare(chevron.rotation, 0)
            verify(shrink.length >= 4, shrink.length + " steps")
            tryCompare(greyOutOverlay, "opacity", 0.0)
        }

        // Tab passes over the fields hidden at rest, so nothing is typed
        // unseen into a tag; once they show, Tab reaches them.
        function test_tabSkipsHiddenFields() {
            typeInto("track_count_field", "4")
            keyClick(Qt.Key_Tab)
            keyClick("x")
            compare(tagArea.trackMetadata.catalog_no, "")
            compare(tagArea.trackMetadata.remixer, "")
            expand()
            typeInto("track_count_field", "")
            keyClick(Qt.Key_Tab)
            keyClick("x")
            compare(tagArea.trackMetadata.catalog_no, "x")
        }

        // The dimming fades with the same animation as the height.
        function test_dimmingFades() {
            var opacities = []
            var record = function() { opacities.push(greyOutOverlay.opacity) }
            greyOutOverlay.opacityChanged.connect(record)
            expand()
            tryCompare(greyOutOverlay, "opacity", 0.75)
            greyOutOverlay.opacityChanged.disconnect(record)
            verify(opacities.filter(function(o) { return o > 0 && o < 0.75 }).length >= 2, JSON.stringify(opacities))
        }

        // Lines 4 to 6 are hidden at rest and shown once the area has grown.
        function test_moreShowsLinesFourToSix() {
            var producer = field("producer_field")
            var bottomInArea = producer.mapToItem(fieldArea(), 0, producer.height).y
            verify(bottomInArea > fieldArea().height, "shown at rest")
            expand()
            verify(bottomInArea <= fieldArea().height, "still hidden when grown")
        }

        function test_optionsButtonReach_data() {
            return [
                { tag: "2 pixels left of the button", dx: -2, toggles: true },
                { tag: "3 pixels left of the button", dx: -3, toggles: false }
            ]
        }

        function test_optionsButtonReach(data) {
            var button = findChild(tagArea, "optionsButton")
            mousePress(button, data.dx, button.height / 2)
            compare(fieldArea().state, data.toggles ? "more" : "less")
            mouseRelease(button, data.dx, button.height / 2)
        }

        function test_pressOnDimmedPartCollapses() {
            expand()
            compare(greyOutOverlay.opacity, 0.75)
            mousePress(greyOutOverlay, greyOutOverlay.width / 2, 40)
            mouseRelease(greyOutOverlay, greyOutOverlay.width / 2, 40)
            compare(fieldArea().state, "less")
            tryCompare(tagArea, "height", 104)
            tryCompare(greyOutOverlay, "opacity", 0.0)
            compare(findChild(tagArea, "optionsLabel").text, "More options")
        }

        function test_resetEmptiesEverything() {
            expand()
            for (var i = 0; i < fieldRows.length; ++i)
                typeInto(fieldRows[i].field, "12")
            verify(dropOnCover([coverUrl("reset.png")]))
            tryCompare(album, "coverIsLoaded", true)

            tagArea.reset()

            for (i = 0; i < fieldRows.length; ++i) {
                compare(tagArea.trackMetadata[fieldRows[i].member], "", fieldRows[i].member)
                compare(findChild(field(fieldRows[i].field), "edit").text, "", fieldRows[i].field)
            }
            compare(String(tagArea.trackMetadata.coverArtPath), "")
            compare(album.coverIsLoaded, false)
            verify(findChild(album, "placeholder").visible)
            compare(fieldArea().state, "less")
            tryCompare(tagArea, "height", 104)
            tryCompare(greyOutOverlay, "opacity", 0.0)
        }

        function test_acceptedCover_data() {
            return [
                { tag: "png", name: "a.png", format: "PNG" },
                { tag: "jpg", name: "a.jpg", format: "JPG" },
                { tag: "jpeg", name: "a.jpeg", format: "JPG" },
                { tag: "jif", name: "a.jif", format: "JPG" },
                { tag: "jfi", name: "a.jfi", format: "JPG" },
                { tag: "jfif", name: "a.jfif", format: "JPG" },
                { tag: "jpe", name: "a.jpe", format: "JPG" },
                { tag: "upper-case JPG", name: "B.JPG", format: "JPG" },
                { tag: "blank and dots in the name", name: "my cover.v2.png", format: "PNG" }
            ]
        }

        function test_acceptedCover(data) {
            var url = coverUrl(data.name, data.format)
            verify(Qt.colorEqual(album.color, "transparent"))
            verify(dropOnCover([url]), "drop refused")
            tryCompare(album, "coverIsLoaded", true)
            compare(String(tagArea.trackMetadata.coverArtPath), url)
            verify(!findChild(album, "placeholder").visible)
            verify(Qt.colorEqual(album.color, Color.innerAreaBgColor))
            compare(overlayManager.visible, false)
        }

        // The field lights up while something is dragged over it, loaded or not.
        function test_dragOverColour() {
            var centre = album.mapToItem(view, album.width / 2, album.height / 2)
            var colours = []
            for (var round = 0; round < 2; ++round) {
                dragged.x = centre.x - 2
                dragged.y = centre.y - 2
                dragged.Drag.active = true
                colours.push(String(album.color))
                dragged.Drag.active = false
                colours.push(String(album.color))
                verify(dropOnCover([coverUrl("drag.png")]))
                tryCompare(album, "coverIsLoaded", true)
            }
            var expected = [Color.imageDropGray, "transparent", Color.imageDropGray, Color.innerAreaBgColor]
            for (var i = 0; i < expected.length; ++i)
                verify(Qt.colorEqual(colours[i], expected[i]), i + ": " + colours[i])
        }

        function test_refusedCover_data() {
            return [
                { tag: "gif", names: ["c.gif"] },
                { tag: "png.txt", names: ["c.png.txt"] },
                { tag: "no extension", names: ["cpng"] },
                { tag: "first of several is a gif", names: ["d.gif", "d.png"] }
            ]
        }

        // A refused drop leaves the cover that was there.
        function test_refusedCover(data) {
            var kept = coverUrl("kept.png")
            verify(dropOnCover([kept]))
            tryCompare(album, "coverIsLoaded", true)
            var urls = data.names.map(function(name) { return coverUrl(name, "PNG") })
            verify(!dropOnCover(urls), "drop taken")
            compare(String(tagArea.trackMetadata.coverArtPath), kept)
            verify(album.coverIsLoaded)
        }

        function test_firstOfSeveralDroppedFiles() {
            var first = coverUrl("first.png")
            verify(dropOnCover([first, coverUrl("second.jpg")]))
            tryCompare(album, "coverIsLoaded", true)
            compare(String(tagArea.trackMetadata.coverArtPath), first)
        }

        function test_undecodableCoverStaysThePath() {
            var path = dir + "/broken.png"
            verify(testSupport.writeText(path, "not an image"))
            var url = testSupport.fileUrl(path)
            ignoreWarning(new RegExp("broken\\.png"))
            verify(dropOnCover([url]))
            tryCompare(overlayManager, "visible", true)
            verify(showsText(overlayManager, "Unreadable Image File"))
            compare(String(tagArea.trackMetadata.coverArtPath), url)
            compare(album.coverIsLoaded, false)
            verify(findChild(album, "placeholder").visible)
        }

        // Once the file is mended, taking the same URL again reads it anew.
        function test_mendedCoverLoadsOnRetry() {
            var path = dir + "/mended.png"
            verify(testSupport.writeText(path, "not an image yet"))
            var url = testSupport.fileUrl(path)
            ignoreWarning(new RegExp("mended\\.png"))
            verify(dropOnCover([url]))
            tryCompare(overlayManager, "visible", true)
            overlayManager.hideDialog()
            verify(testSupport.writeImage(path, 40, 40, "#22aa44", "PNG"))
            verify(dropOnCover([url]))
            tryCompare(album, "coverIsLoaded", true)
            compare(String(tagArea.trackMetadata.coverArtPath), url)
            compare(overlayManager.visible, false)
        }

        function dialogWindowShown() {
            return testSupport.visibleWindowTitles().indexOf("Please choose a file") >= 0
        }

        // The dialog must come up in a window of its own on the display: one
        // that fails to load still reports itself visible.
        function test_emptyFieldClickOpensDialog() {
            compare(coverDialog.visible, false)
            verify(!dialogWindowShown())
            mouseClick(album)
            tryCompare(coverDialog, "visible", true)
            tryVerify(dialogWindowShown, 5000, "no dialog window on the display")
            compare(coverDialog.title, "Please choose a file")
            compare(coverDialog.nameFilters, ["Image files (  *.png *.jpg *.jpeg *.jif *.jfi *.jfif *.jpe )"])
            compare(coverDialog.selectMultiple, false)
            compare(coverDialog.selectExisting, true)
            // A second release while it is open keeps the one dialog.
            mouseClick(album)
            verify(coverDialog.visible)
            coverDialog.close()
            tryVerify(function() { return !dialogWindowShown() })
        }

        function test_loadedCoverClickOpensNothing() {
            verify(dropOnCover([coverUrl("loaded.png")]))
            tryCompare(album, "coverIsLoaded", true)
            mouseClick(album, 3, 3)
            wait(50)
            compare(coverDialog.visible, false)
        }

        // The dialog hands its choice over as a URL; the cover takes it unchanged.
        function test_dialogChoiceBecomesTheCover() {
            var url = coverUrl("chosen file.jpeg", "JPG")
            mouseClick(album)
            tryCompare(coverDialog, "visible", true)
            coverDialog.clearSelection()
            verify(coverDialog.addSelection(url))
            coverDialog.accept()
            tryCompare(album, "coverIsLoaded", true)
            compare(String(tagArea.trackMetadata.coverArtPath), url)
        }

        function test_hoverButtons() {
            var url = coverUrl("hover.png")
            verify(dropOnCover([url]))
            tryCompare(album, "coverIsLoaded", true)
            var overlay = findChild(album, "hoverOverlay")
            mouseMove(album, album.width / 2, 10)
            tryCompare(overlay, "visible", true)
            movePointerAway()
            tryCompare(overlay, "visible", false)

            // Replace opens the dialog and keeps the cover until something is chosen.
            var replace = findChild(album, "replaceButton")
            mouseMove(album, album.width / 2, album.height / 2 + 14)
            tryCompare(overlay, "visible", true)
            mouseClick(replace)
            tryCompare(coverDialog, "visible", true)
            compare(String(tagArea.trackMetadata.coverArtPath), url)
            coverDialog.close()

            // Delete empties the field and opens no dialog.
            var del = findChild(album, "deleteButton")
            mouseMove(album, album.width / 2, album.height / 2 - 14)
            tryCompare(overlay, "visible", true)
            mouseClick(del)
            compare(String(tagArea.trackMetadata.coverArtPath), "")
            compare(album.coverIsLoaded, false)
            compare(overlay.visible, false)
            wait(50)
            compare(coverDialog.visible, false)
        }
    }
}
