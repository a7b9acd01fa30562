import QtQuick 2.2
import QtTest 1.0
import morvane 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane/MasterChain"
import "dynamicspanel.js" as Panel

// The dynamics panel on a playing engine: a generated stem set plays into the
// test sound server (48 kHz) with the decks, the transport and the chain's
// parameters bound as the stem area binds them.
Item {
    id: root

    property int appMargins: 16

    width: 1100
    height: 320

    Component {
        id: wiredPanelComponent

        Item {
            property alias engine: audioEngine
            property alias panel: dynamicsPanel
            property bool masterSelected: false
            property bool playing: false

            width: 1000
            height: 240

            AudioEngine {
                id: audioEngine

                stemDeck.muted: masterSelected
                masterDeck.muted: !masterSelected
                transport.playing: playing
                masterChain.compEnabled: !dynamicsPanel.compressorArea.disabled
                masterChain.compThreshold: dynamicsPanel.compressorArea.threshold
                masterChain.compInputGain: dynamicsPanel.compressorArea.input
                masterChain.compDryWet: dynamicsPanel.compressorArea.dryWet
                masterChain.compOutputGain: dynamicsPanel.compressorArea.output
                masterChain.compRatio: dynamicsPanel.compressorArea.ratio
                masterChain.compHpFilter: dynamicsPanel.compressorArea.hpFilter
                masterChain.compAttack: dynamicsPanel.compressorArea.attack
                masterChain.compRelease: dynamicsPanel.compressorArea.release
                masterChain.limiterEnabled: !dynamicsPanel.limiterArea.disabled
                masterChain.limiterThreshold: dynamicsPanel.limiterArea.threshold
                masterChain.limiterRelease: dynamicsPanel.limiterArea.release
                masterChain.limiterCeiling: dynamicsPanel.limiterArea.ceiling
            }

            DynamicsPanel {
                id: dynamicsPanel

                audioEngine: audioEngine
                masterSelected: parent.masterSelected
            }
        }
    }

    TestCase {
        id: testCase

        property var wired: null
        property var panel: null
        property var chain: null
        property var stemUrls: []
        property string masterUrl: ""
        property var compressorCustomAtStart: null
        property var limiterCustomAtStart: null

        function copyOf(object) {
            var copy = {}
            for (var key in object)
                copy[key] = object[key]
            return copy
        }

        function restore(target, saved) {
            for (var key in saved)
                target[key] = saved[key]
        }

        function control(name, section) {
            return Panel.find(testCase, section === "limiter" ? panel.limiterArea : panel.compressorArea, name)
        }

        function clickItem(name) {
            Panel.clickCentre(testCase, Panel.find(testCase, panel, name))
        }

        // Loads the stem set and the master file and starts the transport.
        function play() {
            wired.engine.stemDeck.paths = stemUrls
            wired.engine.masterDeck.paths = [masterUrl]
            tryCompare(wired.engine.transport, "loaded", true, 5000)
            wired.playing = true
            tryCompare(wired.engine.transport, "playing", true, 5000)
        }

        name: "DynamicsPanelAudio"
        when: windowShown

        function initTestCase() {
            compressorCustomAtStart = copyOf(Default.compressorCustom)
            limiterCustomAtStart = copyOf(Default.limiterCustom)
            verify(testSupport.startCapture(120), testSupport.captureError())
            var dir = testSupport.makeTempDir()
            // Four quiet stems, together about -8 dB at their peaks, and a
            // quieter master of the same length (the stems win the election).
            var urls = []
            for (var i = 0; i < 4; ++i) {
                var path = dir + "/stem" + i + ".wav"
                verify(testSupport.writeToneWav(path, 48000, 4, 220 * (i + 1), 0.1))
                urls.push(testSupport.fileUrl(path))
            }
            stemUrls = urls
            var master = dir + "/master.wav"
            verify(testSupport.writeToneWav(master, 48000, 4, 110, 0.05))
            masterUrl = testSupport.fileUrl(master)
        }

        function cleanupTestCase() {
            testSupport.stopCapture()
        }

        function init() {
            restore(Default.compressorCustom, compressorCustomAtStart)
            restore(Default.limiterCustom, limiterCustomAtStart)
            wired = createTemporaryObject(wiredPanelComponent, root)
            verify(wired !== null)
            panel = wired.panel
            chain = wired.engine.masterChain
            waitForRendering(panel)
        }

        function cleanup() {
            if (wired)
                wired.playing = false
            panel = null
            chain = null
            wired = null
            // The engine ends with its object; its fade-out and stream need a moment.
            wait(50)
        }

        // Bypassed, the chain's meters rest whatever its settings; switched
        // back in, pulling the thresholds down makes them move.
        function test_metersMoveWithThresholdsAndRestWhenBypassed() {
            Panel.clickCentre(testCase, Panel.find(testCase, panel, "bypassButton"))
            verify(chain.bypass)
            play()
            // The sound server may run behind on a busy machine.
            tryVerify(function () { return testSupport.capturedRms(0, 0.5) > 0.05 }, 10000,
                      "the stems are not heard: " + testSupport.capturedRms(0, 0.5))
            Panel.dragFader(testCase, control("thresholdSlider"), -40)
            Panel.compareNear(testCase, chain.compThreshold, -40, "compressor threshold")
            wait(600)
            var grMeter = control("compressorGrMeter")
            var outputMeter = control("compressorOutputMeter")
            compare(chain.compGrLevel, 0)
            compare(chain.compInputLevelPeak, 0)
            compare(chain.limiterOutputLevelPeak, 0)
            compare(grMeter.minusPeak, 0)
            compare(outputMeter.peak, 0)

            Panel.clickCentre(testCase, Panel.find(testCase, panel, "bypassButton"))
            verify(!chain.bypass)
            tryVerify(function () { return chain.compGrLevel > 0.2 }, 3000,
                      "no gain reduction at -40 dB: " + chain.compGrLevel)
            verify(grMeter.minusPeak > 0.2, "the GR meter stays at rest")
            verify(outputMeter.peak > 0.3, "the output meter stays at rest")
            verify(control("compressorInputMeter").peak > 0.3, "the input meter stays at rest")

            // The limiter's own meters, with its threshold pulled down.
            clickItem("expertLabel")
            Panel.dragFader(testCase, control("thresholdSlider", "limiter"), -30)
            tryVerify(function () { return chain.limiterGrLevel > 0.1 }, 3000,
                      "no limiter gain reduction: " + chain.limiterGrLevel)
            verify(control("limiterGrMeter", "limiter").minusPeak > 0.1)
            verify(control("limiterOutputMeter", "limiter").peak > 0.3)

            // Back up, the gain reduction falls away.
            Panel.dragFader(testCase, control("thresholdSlider"), 0)
            Panel.dragFader(testCase, control("thresholdSlider", "limiter"), 0)
            tryVerify(function () { return chain.compGrLevel < 0.05 && chain.limiterGrLevel < 0.05 }, 4000,
                      "the gain reduction stays: " + chain.compGrLevel + ", " + chain.limiterGrLevel)
        }

        // The chain applies a preset on the audio thread and overwrites its
        // parameters with the preset's ("Flat"'s for "Custom"); the controls'
        // values must win, also those the pick left alone (the limiter's
        // ceiling, and for "Custom" the knobs already at their custom values).
        function test_chainRunsWhatThePanelShows_data() {
            return [
                { tag: "Custom", pick: "Custom" },
                { tag: "Crisp", pick: "Crisp" },
                { tag: "Flat", pick: "Flat" }
            ]
        }

        function test_chainRunsWhatThePanelShows(data) {
            play()
            clickItem("expertLabel")
            clickItem("nextPageArea")
            Panel.turnKnob(testCase, control("attackPoti"), 20)
            Panel.dragFader(testCase, control("ceilingSlider", "limiter"), -3)
            clickItem("basicLabel")
            compare(Panel.find(testCase, panel, "presetSelectionBox").currentText, "Custom")
            Panel.pickPreset(testCase, panel, data.pick)
            var differences = ""
            for (var waited = 0; waited < 3000; waited += 50) {
                differences = Panel.chainDifferences(panel, chain)
                if (differences === "")
                    break
                wait(50)
            }
            verify(differences === "", "the chain differs after 3 s: " + differences)
            // A late answer of the chain must not undo it.
            wait(400)
            Panel.verifyChainFollowsPanel(testCase, panel, chain)
        }

        // The compressor's output meter follows the last stage heard, and the
        // engine's output while the master file is chosen.
        function test_outputMeterFollowsTheEngine() {
            play()
            var meter = control("compressorOutputMeter")
            tryVerify(function () { return chain.limiterOutputLevelPeak > 0.3 }, 3000)
            compare(meter.peak, chain.limiterOutputLevelPeak)
            compare(meter.rms, chain.limiterOutputLevelRms)
            clickItem("expertLabel")
            compare(meter.peak, chain.compOutputLevelPeak)
            compare(meter.rms, chain.compOutputLevelRms)
            clickItem("basicLabel")
            wired.masterSelected = true
            // The stems fall silent in the chain; the master plays around -26 dB.
            tryVerify(function () {
                return chain.limiterOutputLevelPeak < 0.05 && wired.engine.outputLevel.peak > 0.15
            }, 4000, "levels " + chain.limiterOutputLevelPeak + ", " + wired.engine.outputLevel.peak)
            compare(meter.peak, wired.engine.outputLevel.peak)
            compare(meter.rms, wired.engine.outputLevel.rms)
            var limiterMeter = control("limiterOutputMeter", "limiter")
            compare(limiterMeter.peak, wired.engine.outputLevel.peak)
        }

        // Driven past 0 dB, the output meter lights its clip field and keeps
        // it when the level falls, until it is clicked.
        function test_clipLatch() {
            play()
            clickItem("expertLabel")
            var meter = control("compressorOutputMeter")
            verify(!meter.levelWarning)
            Panel.turnKnob(testCase, control("inputPoti"), 60)
            Panel.turnKnob(testCase, control("outputPoti"), 60)
            tryVerify(function () { return meter.levelWarning }, 3000, "no clip at " + chain.compOutputLevelPeak)
            Panel.turnKnob(testCase, control("outputPoti"), -100)
            Panel.turnKnob(testCase, control("inputPoti"), -100)
            tryVerify(function () { return chain.compOutputLevelPeak < 0.5 }, 4000)
            verify(meter.levelWarning, "the clip field went out by itself")
            mouseClick(meter, meter.width / 2, meter.height / 2)
            verify(!meter.levelWarning)
        }
    }
}
