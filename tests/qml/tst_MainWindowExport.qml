import QtQuick 2.2
import QtQuick.Window 2.1
import QtQuick.Dialogs 1.2
import QtTest 1.0
import "mainwindow.js" as Main

// Export endings in the real main window: every way an export can end short
// gives "Export Failed" and the right log (none where no tool ran), never
// "Export Successful"; and the overwrite question is asked once, whichever
// name was typed, with Cancel going back to the save dialog.
TestCase {
    id: testCase

    property var window: null
    property string base: ""
    property string toolPath: testSupport.applicationDir() + "/Resources/sbin/kelv-stem"
    readonly property string toolStart: "printf 'Reading stems [Do'\nsleep 0.1\nprintf 'ne 1/3]\\n'\n"
                                        + "printf 'Encoding [Done 2/3]\\n' >&2\nsleep 0.1\n"
    readonly property string toolOutput: "Reading stems [Done 1/3]\nEncoding [Done 2/3]\n"

    // The window of a stock dialog (Main.dismiss and Main.answer need it).
    function dialogWindow(dialog) {
        return dialog.contentItem ? dialog.contentItem.Window.window : null
    }

    function writeTool(text, executable) {
        verify(testSupport.makeDir(testSupport.applicationDir() + "/Resources/sbin"))
        testSupport.remove(toolPath)
        if (executable)
            verify(testSupport.writeExecutable(toolPath, "#!/bin/sh\ntouch '" + base + "/tool-ran'\n" + text))
        else
            verify(testSupport.writeText(toolPath, "#!/bin/sh\n" + text))
    }

    function title() {
        return Main.dialogTitle(testCase, window)
    }

    function exportTo(outputUrl) {
        var exportButton = Main.find(testCase, window, "exportButton")
        var dialog = Main.findIn(testCase, exportButton, "exportDialog")
        Main.clickCentre(testCase, exportButton)
        tryCompare(dialog, "visible", true)
        Main.dismiss(testCase, dialog)
        exportButton.outputChosen(outputUrl)
    }

    // Waits for the final dialog, checking that success is never shown.
    function finalTitle() {
        var exporter = Main.find(testCase, window, "exporter")
        tryCompare(exporter, "running", false, 10000)
        var shown = ""
        tryVerify(function () {
            shown = title()
            verify(shown !== "Export Successful", "success reported")
            return shown === "Export Failed"
        }, 3000, "no failure dialog")
        wait(200)
        compare(title(), "Export Failed")
        return shown
    }

    function initTestCase() {
        base = testSupport.makeTempDir()
        window = Main.open(testCase, testSupport)
        var urls = Main.writeTones(testCase, testSupport, base, Main.awkwardNames(), 48000, 5, [0.1, 0.1, 0.1, 0.1, 0.1])
        Main.loadAll(testCase, window, urls)
    }

    function cleanupTestCase() {
        testSupport.remove(toolPath)
        Main.close(testCase, testSupport, window)
    }

    function cleanup() {
        if (title() !== "")
            Main.closeDialog(testCase, window)
        testSupport.remove(toolPath)
        testSupport.remove(base + "/tool-ran")
    }

    function test_endingShort_data() {
        var start = "Could not start " + toolPath + ": execvp: "
        return [
            { tag: "ends before its last report", tool: "printf 'stopped\\n'\nexit 0\n", executable: true,
              log: toolOutput + "stopped\n" },
            { tag: "exits non-zero after its last report", tool: "printf '[Done 3/3]\\n'\nexit 3\n", executable: true,
              log: toolOutput + "[Done 3/3]\n" },
            { tag: "killed after its last report", tool: "printf '[Done 3/3]\\n'\nkill -KILL $$\n", executable: true,
              log: toolOutput + "[Done 3/3]\n" },
            { tag: "missing", tool: null, log: start + "No such file or directory\n" },
            { tag: "not executable", tool: "printf '[Done 1/1]\\n'\n", executable: false,
              log: start + "Permission denied\n" }
        ]
    }

    function test_endingShort(data) {
        var outDir = testSupport.makeTempDir()
        if (data.tool !== null)
            writeTool(toolStart + data.tool, data.executable)
        exportTo(testSupport.fileUrl(outDir + "/song.stem.mp4"))
        finalTitle()
        compare(testSupport.readText(outDir + "/MorvaneLog.txt"), data.log)
        // Both metadata files stay, whatever the outcome.
        verify(testSupport.exists(outDir + "/StemMetadata.json"))
        verify(testSupport.exists(outDir + "/BasicMetadata.json"))
    }

    function test_cancelledFromTheProgressDialog() {
        var outDir = testSupport.makeTempDir()
        writeTool(toolStart + "sleep 30\n", true)
        var exporter = Main.find(testCase, window, "exporter")
        exportTo(testSupport.fileUrl(outDir + "/song.stem.mp4"))
        tryVerify(function () {
            return exporter.progressDone === 2
        }, 5000, "no progress report")
        compare(title(), "Exporting")
        Main.clickCentre(testCase, Main.find(testCase, window, "dialogLoader").item.button)
        finalTitle()
        compare(testSupport.readText(outDir + "/MorvaneLog.txt"), toolOutput)
    }

    // Metadata that cannot be written: the tool is not started, the failure
    // is shown at once, and what was in the folder stays as it was.
    function test_metadataUnwritable_data() {
        return [
            { tag: "StemMetadata.json is a folder", blocked: "StemMetadata.json" },
            { tag: "BasicMetadata.json is a folder", blocked: "BasicMetadata.json" },
            { tag: "read-only folder", blocked: "" }
        ]
    }

    function test_metadataUnwritable(data) {
        var outDir = testSupport.makeTempDir()
        verify(testSupport.writeText(outDir + "/song.stem.mp4", "earlier export"))
        if (data.blocked !== "") {
            verify(testSupport.makeDir(outDir + "/" + data.blocked))
        } else {
            verify(testSupport.setMode(outDir, 0o555))
            // The superuser writes into read-only folders; then there is no such case.
            if (testSupport.writeText(outDir + "/probe", "")) {
                testSupport.remove(outDir + "/probe")
                testSupport.setMode(outDir, 0o755)
                skip("read-only folders are writable for this user")
            }
        }
        writeTool(toolStart + "printf '[Done 3/3]\\n'\n", true)
        ignoreWarning("Couldn't open save file.")
        exportTo(testSupport.fileUrl(outDir + "/song"))
        var overwrite = Main.findIn(testCase, Main.find(testCase, window, "exportButton"), "overwriteDialog")
        tryCompare(overwrite, "visible", true)
        Main.answer(testCase, overwrite, StandardButton.Yes)
        compare(title(), "Export Failed")
        wait(1500)
        compare(title(), "Export Failed")
        verify(!testSupport.exists(base + "/tool-ran"), "the tool ran")
        compare(testSupport.readText(outDir + "/song.stem.mp4"), "earlier export")
        verify(!testSupport.exists(outDir + "/MorvaneLog.txt"))
        testSupport.setMode(outDir, 0o755)
    }

    // An existing output is replaced only after the application's own
    // question, also when the name was typed with ".stem.mp4"; Cancel goes
    // back to the save dialog in the chosen folder.
    function test_overwriteQuestion_data() {
        return [
            { tag: "name without extension", typed: "/song" },
            { tag: "name with another extension", typed: "/song.mp4" },
            { tag: "name with .stem.mp4", typed: "/song.stem.mp4" }
        ]
    }

    function test_overwriteQuestion(data) {
        var outDir = testSupport.makeTempDir()
        verify(testSupport.writeText(outDir + "/song.stem.mp4", "earlier export"))
        writeTool(toolStart + "printf '[Done 3/3]\\n'\n", true)
        var exportButton = Main.find(testCase, window, "exportButton")
        var overwrite = Main.findIn(testCase, exportButton, "overwriteDialog")
        var saveDialog = Main.findIn(testCase, exportButton, "exportDialog")
        // Shown-to-hidden changes of the question (its signal may repeat a state).
        var questions = 0
        var shown = false
        var count = function () {
            if (overwrite.visible && !shown)
                ++questions
            shown = overwrite.visible
        }
        overwrite.visibilityChanged.connect(count)

        exportTo(testSupport.fileUrl(outDir + data.typed))
        tryCompare(overwrite, "visible", true)
        Main.answer(testCase, overwrite, StandardButton.Cancel)
        tryCompare(saveDialog, "visible", true)
        compare(saveDialog.folder.toString(), testSupport.fileUrl(outDir))
        verify(!testSupport.exists(base + "/tool-ran"), "the tool ran after Cancel")
        Main.dismiss(testCase, saveDialog)

        exportButton.outputChosen(testSupport.fileUrl(outDir + data.typed))
        tryCompare(overwrite, "visible", true)
        Main.answer(testCase, overwrite, StandardButton.Yes)
        tryVerify(function () {
            return title() === "Export Successful"
        }, 5000, "no success")
        overwrite.visibilityChanged.disconnect(count)
        compare(questions, 2)
        verify(testSupport.exists(base + "/tool-ran"))
    }

    function test_newOutputAsksNothing() {
        var outDir = testSupport.makeTempDir()
        writeTool(toolStart + "printf '[Done 3/3]\\n'\n", true)
        var overwrite = Main.findIn(testCase, Main.find(testCase, window, "exportButton"), "overwriteDialog")
        exportTo(testSupport.fileUrl(outDir + "/new"))
        verify(!overwrite.visible)
        tryVerify(function () {
            return title() === "Export Successful"
        }, 5000, "no success")
    }

    name: "MainWindowExport"
    when: windowShown
}
