import QtQuick 2.2
import QtQuick.Window 2.1
import QtTest 1.0
import "mainwindow.js" as Main

// The user's whole job in the real main window: five files with awkward names,
// rows reordered, renamed and recoloured, tags with a quote and a tab, a
// cover, a preset, listening to the stem mix and the master at the sound
// server, and an export through a stand-in stem tool.
TestCase {
    id: testCase

    property var window: null

    // The stand-in tool records its arguments one per line and reports its
    // progress split across writes, partly on standard error.
    // The window of a stock dialog (Main.dismiss and Main.answer need it).
    function dialogWindow(dialog) {
        return dialog.contentItem ? dialog.contentItem.Window.window : null
    }

    function writeTool(argsFile, ending) {
        var tool = testSupport.applicationDir() + "/Resources/sbin/kelv-stem"
        verify(testSupport.makeDir(testSupport.applicationDir() + "/Resources/sbin"))
        verify(testSupport.writeExecutable(tool, "#!/bin/sh\n"
                                           + "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + "'\n"
                                           + "printf 'Reading stems [Do'\nsleep 0.1\nprintf 'ne 1/3]\\n'\n"
                                           + "printf 'Encoding [Done 2/3]\\n' >&2\nsleep 0.1\n" + ending))
        return tool
    }

    function typeText(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }

    // A tab cannot be typed into a field (it moves the focus); it arrives by pasting.
    function pasteInto(field, text) {
        clipboardSource.text = text
        clipboardSource.selectAll()
        clipboardSource.copy()
        mouseClick(field, field.width / 2, field.height / 2)
        keyClick(Qt.Key_V, Qt.ControlModifier)
    }

    function tagField(name) {
        return Main.findIn(testCase, Main.find(testCase, window, name), "edit")
    }

    function dragRow(list, from, to) {
        var start = Main.findIn(testCase, list, "stemRow" + from)
        var end = Main.findIn(testCase, list, "stemRow" + to)
        var x = start.x + 300
        var y0 = start.y + start.height / 2
        var y1 = end.y + end.height / 2
        mousePress(list, x, y0)
        for (var step = 1; step <= 10; ++step)
            mouseMove(list, x, y0 + (y1 - y0) * step / 10)
        mouseRelease(list, x, y1)
        // The rows are laid out anew on the next frame.
        wait(50)
    }

    // The stock combo box's popup entry showing `text`.
    function menuEntry(parent, text) {
        if (!parent)
            return null
        if (parent.styleData !== undefined && parent.__menuItem !== undefined && parent.styleData.text === text)
            return parent
        for (var i = 0; i < parent.children.length; ++i) {
            var found = menuEntry(parent.children[i], text)
            if (found)
                return found
        }
        return null
    }

    // Opens the preset selector with a click and clicks the entry.
    function choosePreset(text) {
        var box = Main.find(testCase, window, "presetSelectionBox")
        mouseClick(box, box.width / 2, box.height / 2)
        var popup = box.__popup
        tryVerify(function () {
            return popup.__popupVisible && popup.__contentItem.item !== null
        })
        var entry = null
        tryVerify(function () {
            entry = menuEntry(popup.__contentItem.item, text)
            return entry !== null && entry.width > 0
        }, 2000, "no menu entry " + text)
        waitForRendering(entry)
        mouseMove(entry, entry.width / 2, entry.height / 2)
        mouseClick(entry, entry.width / 2, entry.height / 2)
        tryVerify(function () {
            return !popup.__popupVisible
        })
        compare(box.currentText, text)
    }

    function init() {
        window = Main.open(testCase, testSupport)
    }

    function cleanup() {
        testSupport.remove(testSupport.applicationDir() + "/Resources/sbin/kelv-stem")
        Main.close(testCase, testSupport, window)
    }

    function test_loadShapeListenAndExport() {
        var base = testSupport.makeTempDir()
        var inDir = base + "/Session #1 50% \"ü\""
        var outDir = base + "/Out ☃ #2"
        verify(testSupport.makeDir(inDir))
        verify(testSupport.makeDir(outDir))
        var names = Main.awkwardNames()
        // Loud stems and a quiet master, so the sound server tells the decks apart.
        var urls = Main.writeTones(testCase, testSupport, inDir, names, 48000, 20, [0.2, 0.2, 0.2, 0.2, 0.05])
        var stemArea = Main.find(testCase, window, "stemArea")
        var list = Main.find(testCase, window, "stemFileArea")
        var engine = Main.find(testCase, window, "audioEngine")

        Main.loadAll(testCase, window, urls)
        compare(stemArea.pathSequence(), urls)
        compare(engine.masterDeck.paths, [inDir + "/" + names[4]])

        // Row 1's file dragged to row 3: the rows show B, C, A, D and the
        // deck's players get the files of the rows their content indices name.
        dragRow(list, 0, 2)
        compare(stemArea.pathSequence(), [urls[1], urls[2], urls[0], urls[3], urls[4]])
        compare(engine.stemDeck.paths, [names[2], names[0], names[1], names[3]].map(function (n) {
            return inDir + "/" + n
        }))

        Main.activate(testCase, window)
        var topName = Main.findIn(testCase, Main.findIn(testCase, list, "stemRow0"), "stemNameInput")
        mouseClick(topName, 30, topName.height / 2)
        tryCompare(topName, "activeFocus", true)
        keyClick(Qt.Key_Home)
        keyClick(Qt.Key_End, Qt.ShiftModifier)
        typeText("Low End")
        keyClick(Qt.Key_Return)
        compare(list.stemNames[0], "Low End")

        var secondRow = Main.findIn(testCase, list, "stemRow1")
        Main.clickCentre(testCase, Main.findIn(testCase, secondRow, "colorDot"))
        var picker = Main.find(testCase, window, "colorPicker")
        tryCompare(picker, "visible", true)
        Main.clickCentre(testCase, Main.findIn(testCase, picker, "colorCell9"))
        tryCompare(picker, "visible", false)
        compare(String(list.stemColors[1]), "#00caff")

        Main.activate(testCase, window)
        mouseClick(tagField("track_field"), 20, 10)
        typeText("Say \"Hi\"")
        pasteInto(tagField("artist_field"), "A\tB")
        var tags = Main.find(testCase, window, "tagEditArea").trackMetadata
        compare(tags.track, "Say \"Hi\"")
        compare(tags.artist, "A\tB")

        var coverPath = base + "/cover.png"
        verify(testSupport.writeImage(coverPath, 64, 64, "#3366aa"))
        var album = Main.find(testCase, window, "album")
        mouseClick(album, album.width / 2, album.height / 2)
        var coverDialog = Main.findIn(testCase, album, "coverDialog")
        tryCompare(coverDialog, "visible", true)
        Main.dismiss(testCase, coverDialog)
        album.loadImage(testSupport.fileUrl(coverPath))
        tryCompare(album, "coverIsLoaded", true)

        choosePreset("Crisp")
        compare(engine.masterChain.preset, 1)

        // Listening: the stem mix through the chain, then the master alone.
        var playButton = Main.find(testCase, window, "playButton")
        Main.clickCentre(testCase, playButton)
        tryCompare(engine.transport, "playing", true, 3000)
        tryCompare(playButton, "isPlaying", true)
        // The sound server may run behind on a busy machine: wait for the
        // recording to show the change rather than for a fixed time.
        tryVerify(function() { return testSupport.capturedRms(0, 0.5) > 0.1 }, 10000,
                  "stem mix level " + testSupport.capturedRms(0, 0.5))
        verify(engine.masterChain.compInputLevelRms > 0, "nothing reached the chain")

        Main.clickCentre(testCase, Main.find(testCase, window, "masterFileLabel"))
        compare(engine.stemDeck.muted, true)
        compare(engine.masterDeck.muted, false)
        // A 0.05 sine: RMS 0.035.
        tryVerify(function() {
            var level = testSupport.capturedRms(0, 0.4)
            return level > 0.02 && level < 0.06
        }, 10000, "master level " + testSupport.capturedRms(0, 0.4))

        Main.clickCentre(testCase, playButton)
        tryCompare(engine.transport, "playing", false, 3000)
        tryCompare(playButton, "isPlaying", false)
        tryVerify(function() { return testSupport.capturedRms(0, 0.2) < 0.002 }, 10000,
                  "still playing after pause: " + testSupport.capturedRms(0, 0.2))

        // Export without an extension: the output gains ".stem.mp4".
        var argsFile = base + "/args.txt"
        writeTool(argsFile, "printf 'Writing [Done 3/3]\\n'\nexit 0\n")
        var exporter = Main.find(testCase, window, "exporter")
        var exportButton = Main.find(testCase, window, "exportButton")
        var exportDialog = Main.findIn(testCase, exportButton, "exportDialog")
        Main.clickCentre(testCase, exportButton)
        tryCompare(exportDialog, "visible", true)
        compare(exportDialog.folder.toString(), testSupport.fileUrl(inDir))
        Main.dismiss(testCase, exportDialog)
        exportButton.outputChosen(testSupport.fileUrl(outDir + "/My Stem #1"))
        tryVerify(function () {
            return Main.dialogTitle(testCase, window) === "Exporting"
        }, 3000, "no progress dialog")
        tryCompare(exporter, "running", false, 10000)
        // The progress stays up for a second after the end, then success shows.
        var ended = Date.now()
        wait(300)
        if (Date.now() - ended < 800)
            compare(Main.dialogTitle(testCase, window), "Exporting")
        tryVerify(function () {
            return Main.dialogTitle(testCase, window) === "Export Successful"
        }, 3000)
        verify(Date.now() - ended >= 700, "success shown " + (Date.now() - ended) + " ms after the end")

        var outPath = outDir + "/My Stem #1.stem.mp4"
        var rowPaths = [names[1], names[2], names[0], names[3]].map(function (n) {
            return inDir + "/" + n
        })
        var expectedArgs = ["create", "-x", inDir + "/" + names[4], "-s"].concat(rowPaths, [
            "-o", outPath, "-m", outDir + "/StemMetadata.json", "-t", outDir + "/BasicMetadata.json"])
        compare(testSupport.readText(argsFile), expectedArgs.join("\n") + "\n")

        compare(testSupport.readText(outDir + "/StemMetadata.json"),
                "{\"mastering_dsp\":{\"compressor\":{\"attack\":0.02999999932944775,\"dry_wet\":50,\"enabled\":true,"
                + "\"hp_cutoff\":90,\"input_gain\":0,\"output_gain\":0,\"ratio\":2,\"release\":0.300000011920929,"
                + "\"threshold\":0},\"limiter\":{\"ceiling\":-0.3499999940395355,\"enabled\":true,"
                + "\"release\":0.05000000074505806,\"threshold\":0}},\"stems\":[{\"color\":\"#fd4a4a\",\"name\":\"Low End\"},"
                + "{\"color\":\"#00caff\",\"name\":\"Bass\"},{\"color\":\"#00e8e8\",\"name\":\"Synths\"},"
                + "{\"color\":\"#ad65ff\",\"name\":\"Vox\"}],\"version\":1}")
        compare(testSupport.readText(outDir + "/BasicMetadata.json"),
                "{\"track\":\"Say \\\"Hi\\\"\", \"artist\":\"A\\tB\", \"release\":\"\", \"remixer\":\"\", \"mix\":\"\", "
                + "\"producer\":\"\", \"label\":\"\", \"genre\":\"\", \"track_no\":\"\", \"track_count\":\"\", "
                + "\"catalog_no\":\"\", \"year\":\"\", \"isrc\":\"\", \"cover\":\"" + testSupport.fileUrl(coverPath) + "\"}")
        verify(!testSupport.exists(outDir + "/MorvaneLog.txt"), "a log after a successful export")
    }

    name: "MainWindowWorkflow"
    when: windowShown

    TextEdit {
        id: clipboardSource

        visible: false
    }
}
