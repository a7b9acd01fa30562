import QtQuick 2.2
import QtQuick.Window 2.1
import QtTest 1.0
import "../tests/qml/mainwindow.js" as Main

// Figures of the real main window, run by bench/mainwindow_measure.sh through
// the QML test runner (for testSupport): loading five hour-long files, the
// process's load while five stems play through the chain with the meters
// moving, and resident memory. Prints "FIGURE <name> <value>" lines.
TestCase {
    id: measure

    property var window: null

    // The window of a stock dialog (Main.dismiss and Main.answer need it).
    function dialogWindow(dialog) {
        return dialog.contentItem ? dialog.contentItem.Window.window : null
    }

    function figure(name, value) {
        console.log("FIGURE " + name + " " + value)
    }

    // User plus system CPU time of this process, in seconds.
    function cpuSeconds() {
        var stat = String(testSupport.readText("/proc/self/stat"))
        var fields = stat.substring(stat.lastIndexOf(")") + 2).split(" ")
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        return (Number(fields[11]) + Number(fields[12])) / 100
    }

    function residentMiB() {
        var status = String(testSupport.readText("/proc/self/status"))
        var match = /VmRSS:\s+(\d+) kB/.exec(status)
        return Number(match[1]) / 1024
    }

    function median(values) {
        var sorted = values.slice().sort(function (a, b) {
            return a - b
        })
        return sorted[Math.floor(sorted.length / 2)]
    }

    // Opens the stem dialog first, so that only the acceptance is timed.
    function acceptFiles(urls) {
        var list = Main.find(measure, window, "stemFileArea")
        var master = Main.find(measure, window, "masterSelection")
        var stemDialog = findChild(list, "stemFileDialog")
        var row = Main.findIn(measure, list, "stemRow0")
        mousePress(list, 40, row.height / 2)
        mouseRelease(list, 40, row.height / 2)
        tryCompare(stemDialog, "visible", true)
        Main.dismiss(measure, stemDialog)
        var start = Date.now()
        list.acceptStemFiles(urls.slice(0, 4))
        master.acceptMasterFiles([urls[4]])
        tryCompare(Main.find(measure, window, "transportPanel"), "playEnabled", true, 60000)
        return Date.now() - start
    }

    function test_figures() {
        var base = testSupport.makeTempDir()
        window = Main.open(measure, testSupport)
        var engine = Main.find(measure, window, "audioEngine")
        var playButton = Main.find(measure, window, "playButton")

        var hourUrls = []
        for (var i = 0; i < 5; ++i) {
            var path = base + "/hour" + i + ".wav"
            verify(testSupport.writeSilentWav(path, 48000, 3600, 24))
            hourUrls.push(testSupport.fileUrl(path))
        }
        var before = residentMiB()
        figure("accept_five_hour_files_to_play_enabled_ms", acceptFiles(hourUrls))
        Main.clickCentre(measure, playButton)
        tryCompare(engine.transport, "playing", true, 5000)
        wait(5000)
        figure("rss_before_loading_mib", before.toFixed(1))
        figure("rss_five_hour_files_playing_mib", residentMiB().toFixed(1))
        Main.clickCentre(measure, playButton)
        tryCompare(engine.transport, "playing", false, 5000)
        Main.clickCentre(measure, Main.find(measure, window, "resetButton"))

        var toneUrls = Main.writeTones(measure, testSupport, base, ["a.wav", "b.wav", "c.wav", "d.wav", "m.wav"],
                                       48000, 60, [0.2, 0.2, 0.2, 0.2, 0.2])
        acceptFiles(toneUrls)
        Main.clickCentre(measure, playButton)
        tryCompare(engine.transport, "playing", true, 5000)
        wait(1000)

        var frames = []
        var last = 0
        var onFrame = function () {
            var now = Date.now()
            if (last !== 0)
                frames.push(now - last)
            last = now
        }
        window.afterAnimating.connect(onFrame)
        var seconds = 20
        var cpu0 = cpuSeconds()
        var captured0 = testSupport.capturedSeconds()
        var wall0 = Date.now()
        wait(seconds * 1000)
        var wall = (Date.now() - wall0) / 1000
        var cpu = cpuSeconds() - cpu0
        var captured = testSupport.capturedSeconds() - captured0
        window.afterAnimating.disconnect(onFrame)

        // Dropouts, in a phase of its own: each level reading copies the
        // whole recording, which would weigh on the CPU figure.
        var lowest = 1
        for (var t = 0; t < 100; ++t) {
            wait(50)
            lowest = Math.min(lowest, testSupport.capturedRms(0, 0.05))
        }
        var meters = engine.masterChain.compInputLevelRms
        figure("playback_cpu_share_of_one_core", (cpu / wall).toFixed(3))
        figure("gui_frames", frames.length)
        figure("gui_frame_interval_median_ms", median(frames))
        figure("gui_frame_interval_worst_ms", Math.max.apply(null, frames))
        figure("captured_seconds_per_wall_second", (captured / wall).toFixed(4))
        figure("lowest_50ms_output_rms", lowest.toFixed(4))
        figure("chain_input_rms_meter", meters.toFixed(3))
        figure("rss_five_tones_playing_mib", residentMiB().toFixed(1))
        verify(meters > 0)
        Main.close(measure, testSupport, window)
    }

    name: "MainWindowMeasure"
    when: windowShown
}
