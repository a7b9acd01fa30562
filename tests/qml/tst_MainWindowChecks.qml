import QtQuick 2.2
import QtQuick.Window 2.1
import QtTest 1.0
import "mainwindow.js" as Main

// What the main window refuses and resets: incomplete exports, files of the
// wrong rate or unreadable files (the row that is cleared is the one holding
// the file, also after a reorder), play without files, the three ways to
// reset, and the minimum height that follows the dynamics panel's view.
TestCase {
    id: testCase

    property var window: null
    property string base: ""

    // The window of a stock dialog (Main.dismiss and Main.answer need it).
    function dialogWindow(dialog) {
        return dialog.contentItem ? dialog.contentItem.Window.window : null
    }

    function title() {
        return Main.dialogTitle(testCase, window)
    }

    function rowPaths() {
        return Main.find(testCase, window, "stemArea").pathSequence()
    }

    // Rows A, B, (empty), D: row 1's file dragged to row 3 gives B, (empty), A, D.
    function loadAndReorder(urls) {
        var list = Main.find(testCase, window, "stemFileArea")
        Main.chooseStemFiles(testCase, window, 0, [urls[0], urls[1]])
        Main.chooseStemFiles(testCase, window, 3, [urls[3]])
        Main.chooseMasterFile(testCase, window, urls[4])
        var start = Main.findIn(testCase, list, "stemRow0")
        var end = Main.findIn(testCase, list, "stemRow2")
        mousePress(list, start.x + 300, start.y + start.height / 2)
        for (var step = 1; step <= 10; ++step)
            mouseMove(list, start.x + 300, start.y + start.height / 2 + (end.y - start.y) * step / 10)
        mouseRelease(list, start.x + 300, end.y + end.height / 2)
        wait(50)
        compare(rowPaths(), [urls[1], "", urls[0], urls[3], urls[4]])
    }

    function init() {
        base = testSupport.makeTempDir()
        window = Main.open(testCase, testSupport)
    }

    function cleanup() {
        Main.close(testCase, testSupport, window)
    }

    function test_exportNeedsAllFiveFiles() {
        var urls = Main.writeTones(testCase, testSupport, base, ["a.wav", "b.wav", "c.wav", "m.wav"], 48000, 2,
                                   [0.1, 0.1, 0.1, 0.1])
        Main.chooseStemFiles(testCase, window, 0, urls.slice(0, 3))
        Main.chooseMasterFile(testCase, window, urls[3])
        var exportButton = Main.find(testCase, window, "exportButton")
        Main.clickCentre(testCase, exportButton)
        compare(title(), "Audio Files Are Missing")
        verify(!Main.findIn(testCase, exportButton, "exportDialog").visible)
        // The dialog disables everything beneath it.
        verify(!exportButton.enabled)
        verify(!Main.find(testCase, window, "stemArea").enabled)
        verify(!Main.find(testCase, window, "header").enabled)
        verify(!Main.find(testCase, window, "tagEditArea").enabled)
        Main.closeDialog(testCase, window)
        verify(exportButton.enabled)
    }

    // The rejected file goes into the emptied row 2 after the reorder; the
    // dialog lists the rates in row order, then that row alone is cleared.
    function test_rejectedFiles_data() {
        return [
            { tag: "rate too low", rate: 22050, title: "Sample Rate Too Low" },
            { tag: "rate differs from the master's", rate: 44100, title: "Sample Rate Mis-Match" },
            { tag: "unreadable", rate: 0, title: "Unreadable Audio File" }
        ]
    }

    function test_rejectedFiles(data) {
        var urls = Main.writeTones(testCase, testSupport, base, ["a.wav", "b.wav", "c.wav", "d.wav", "m.wav"], 48000, 3,
                                   [0.1, 0.1, 0.1, 0.1, 0.1])
        loadAndReorder(urls)
        var badPath = base + "/bad #1.wav"
        if (data.rate > 0)
            verify(testSupport.writeToneWav(badPath, data.rate, 1, 440, 0.1))
        else
            verify(testSupport.writeText(badPath, "RIFF, but not a wave file at all"))
        Main.chooseStemFiles(testCase, window, 1, [testSupport.fileUrl(badPath)])
        tryVerify(function () {
            return title() === data.title
        }, 3000, "no dialog")
        if (data.rate > 0)
            compare(Main.find(testCase, window, "overlayManager").sampleRates, [48000, data.rate, 48000, 48000, 48000])
        compare(rowPaths(), [urls[1], "", urls[0], urls[3], urls[4]])
        var engine = Main.find(testCase, window, "audioEngine")
        compare(engine.stemDeck.sampleRates().filter(function (r) {
            return r !== 0
        }), [48000, 48000, 48000])
        Main.closeDialog(testCase, window)
    }

    function test_masterRejected() {
        var urls = Main.writeTones(testCase, testSupport, base, ["a.wav", "m.wav"], 48000, 3, [0.1, 0.1])
        var lowPath = base + "/low.wav"
        verify(testSupport.writeToneWav(lowPath, 22050, 1, 440, 0.1))
        Main.chooseStemFiles(testCase, window, 0, [urls[0]])
        Main.chooseMasterFile(testCase, window, testSupport.fileUrl(lowPath))
        tryVerify(function () {
            return title() === "Sample Rate Too Low"
        }, 3000, "no dialog")
        compare(Main.find(testCase, window, "overlayManager").sampleRates, [48000, 0, 0, 0, 22050])
        compare(Main.find(testCase, window, "stemArea").masterUrl, "")
        Main.closeDialog(testCase, window)
    }

    function test_playWithoutFilesDoesNothing() {
        var engine = Main.find(testCase, window, "audioEngine")
        var panel = Main.find(testCase, window, "transportPanel")
        Main.clickCentre(testCase, Main.find(testCase, window, "playButton"))
        wait(200)
        compare(panel.playing, false)
        compare(engine.transport.playing, false)
        compare(Main.find(testCase, window, "playButton").isPlaying, false)
    }

    function test_reset_data() {
        return [
            { tag: "menu" },
            { tag: "shortcut" },
            { tag: "header button" }
        ]
    }

    function test_reset(data) {
        var urls = Main.writeTones(testCase, testSupport, base, Main.awkwardNames(), 48000, 10, [0.1, 0.1, 0.1, 0.1, 0.1])
        Main.loadAll(testCase, window, urls)
        var list = Main.find(testCase, window, "stemFileArea")
        var tagArea = Main.find(testCase, window, "tagEditArea")
        var engine = Main.find(testCase, window, "audioEngine")
        var dynamics = Main.find(testCase, window, "dynamicsPanel")
        var names = list.stemNames.slice()
        var schemes = list.defaultColorSchemas.slice()
        var track = Main.findIn(testCase, Main.find(testCase, window, "track_field"), "edit")
        Main.activate(testCase, window)
        mouseClick(track, 20, track.height / 2)
        keyClick(Qt.Key_T)
        var coverPath = base + "/cover.png"
        verify(testSupport.writeImage(coverPath, 16, 16, "red"))
        Main.find(testCase, window, "album").loadImage(testSupport.fileUrl(coverPath))
        Main.clickCentre(testCase, Main.find(testCase, window, "expertLabel"))
        compare(dynamics.expertMode, true)
        Main.clickCentre(testCase, Main.find(testCase, window, "masterFileLabel"))
        Main.clickCentre(testCase, Main.find(testCase, window, "playButton"))
        tryCompare(engine.transport, "playing", true, 3000)

        if (data.tag === "menu") {
            Main.find(testCase, window, "resetMenuItem").trigger()
        } else if (data.tag === "shortcut") {
            Main.activate(testCase, window)
            keyClick(Qt.Key_R, Qt.ControlModifier | Qt.ShiftModifier)
        } else {
            Main.clickCentre(testCase, Main.find(testCase, window, "resetButton"))
        }

        compare(rowPaths(), ["", "", "", "", ""])
        tryCompare(engine.transport, "playing", false, 3000)
        tryCompare(Main.find(testCase, window, "playButton"), "isPlaying", false)
        compare(tagArea.trackMetadata.track, "")
        compare(String(tagArea.trackMetadata.coverArtPath), "")
        compare(tagArea.metadataTextEditArea.state, "less")
        compare(dynamics.expertMode, false)
        compare(Main.find(testCase, window, "presetSelectionBox").currentIndex, 0)
        compare(Main.find(testCase, window, "transportPanel").masterSelected, false)
        compare(list.stemNames, names)
        compare(list.defaultColorSchemas, schemes)
        compare(window.minimumHeight, 646)
    }

    // The title and the maker's logo open the about screen, each with a
    // margin around it; any click on the screen closes it.
    function test_aboutScreen_data() {
        return [
            { tag: "title", name: "titleText", dx: -1 },
            { tag: "title's margin", name: "titleText", dx: 1 },
            { tag: "logo", name: "kelvLogo", dx: -1 },
            { tag: "logo's margin", name: "kelvLogo", dx: 3 }
        ]
    }

    function test_aboutScreen(data) {
        var target = Main.find(testCase, window, data.name)
        // dx < 0: the middle of the item; otherwise dx pixels beyond its right edge.
        mouseClick(target, data.dx < 0 ? target.width / 2 : target.width + data.dx, target.height / 2)
        compare(title(), "about")
        var screen = Main.find(testCase, window, "dialogLoader").item
        mouseClick(screen, 30, screen.height - 30)
        tryCompare(Main.find(testCase, window, "overlayManager"), "visible", false)
    }

    function test_minimumHeightFollowsTheView() {
        var expert = Main.find(testCase, window, "expertLabel")
        var basic = Main.find(testCase, window, "basicLabel")
        compare(window.minimumHeight, 646)
        compare(window.height, 646)
        Main.clickCentre(testCase, expert)
        compare(window.minimumHeight, 736)
        tryCompare(window, "height", 736)
        Main.clickCentre(testCase, basic)
        compare(window.minimumHeight, 646)
        tryCompare(window, "height", 646)
        // A maximised window keeps its height.
        window.visibility = Window.Maximized
        var maximised = window.height
        Main.clickCentre(testCase, expert)
        compare(window.minimumHeight, 736)
        wait(100)
        compare(window.height, maximised)
    }

    function test_tagsExpandedDimTheStemArea() {
        var optionsButton = Main.find(testCase, window, "optionsButton")
        var stemArea = Main.find(testCase, window, "stemArea")
        var exportButton = Main.find(testCase, window, "exportButton")
        var tagArea = Main.find(testCase, window, "tagEditArea")
        Main.clickCentre(testCase, optionsButton)
        compare(tagArea.metadataTextEditArea.state, "more")
        tryCompare(stemArea, "enabled", false)
        verify(!exportButton.enabled)
        // A press on the dimmed part collapses the tags; the controls react
        // once the dimming has faded out.
        mouseClick(window.contentItem, window.width / 2, window.height - 150)
        compare(tagArea.metadataTextEditArea.state, "less")
        tryCompare(stemArea, "enabled", true, 1000)
        verify(exportButton.enabled)
    }

    name: "MainWindowChecks"
    when: windowShown
}
