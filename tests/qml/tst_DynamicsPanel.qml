import QtQuick 2.2
import QtTest 1.0
import morvane 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane/MasterChain"
import "dynamicspanel.js" as Panel

// The dynamics panel against a real engine and its master chain, with the
// chain's parameters bound to the panel's controls as the stem area binds
// them. No stream runs here, so the chain's fields hold exactly what the panel
// wrote; tst_DynamicsPanelAudio covers the chain at work.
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

            width: 1000
            height: 240

            AudioEngine {
                id: audioEngine

                masterChain.bypass: false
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
            }
        }
    }

    // Stand-ins for the chain's and the output meter's readings, which only a
    // playing engine moves: each source gets a level of its own.
    Component {
        id: fakeEngineComponent

        QtObject {
            property QtObject masterChain: QtObject {
                property bool bypass: false
                property bool compEnabled: true
                property bool limiterEnabled: true
                property int preset: 0
                property real compHpFilter: 300
                property real compInputLevelPeak: 0.11
                property real compInputLevelRms: 0.10
                property real compOutputLevelPeak: 0.21
                property real compOutputLevelRms: 0.20
                property real compGrLevel: 0.05
                property real limiterInputLevelPeak: 0.31
                property real limiterInputLevelRms: 0.30
                property real limiterOutputLevelPeak: 0.41
                property real limiterOutputLevelRms: 0.40
                property real limiterGrLevel: 0.06
            }
            property QtObject outputLevel: QtObject {
                property real peak: 0.51
                property real rms: 0.50
            }
        }
    }

    Component {
        id: fakePanelComponent

        DynamicsPanel {
            width: 1000
        }
    }

    TestCase {
        id: testCase

        property var wired: null
        property var panel: null
        property var chain: null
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

        function near(actual, expected) {
            return Panel.near(actual, expected)
        }

        function compareNear(actual, expected, what) {
            Panel.compareNear(testCase, actual, expected, what)
        }

        function turnKnob(knob, pixels) {
            Panel.turnKnob(testCase, knob, pixels)
        }

        function dragFader(slider, value) {
            Panel.dragFader(testCase, slider, value)
        }

        function pickPreset(text) {
            Panel.pickPreset(testCase, panel, text)
        }

        // What the panel shows is what the chain holds.
        function verifyChainFollowsPanel() {
            Panel.verifyChainFollowsPanel(testCase, panel, chain)
        }

        function control(name, section) {
            var found = findChild(section === "limiter" ? panel.limiterArea : panel.compressorArea, name)
            verify(found !== null, "no control " + name)
            return found
        }

        function byName(name) {
            var found = findChild(panel, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function clickItem(name) {
            var item = byName(name)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function showExpertView() {
            clickItem("expertLabel")
            verify(panel.expertMode)
        }

        function showBasicView() {
            clickItem("basicLabel")
            verify(!panel.expertMode)
        }

        function showSecondKnobPage() {
            if (!panel.compressorArea.extendedParams)
                clickItem("nextPageArea")
            verify(byName("secondKnobPage").visible)
        }

        function verifyShown(shown) {
            var c = panel.compressorArea
            var l = panel.limiterArea
            compare(c.disabled, !shown.compressor.enabled, "compressor off")
            verifyExpertKnobs(shown.compressor)
            compare(l.disabled, !shown.limiter.enabled, "limiter off")
            compareNear(l.ceiling, shown.limiter.ceiling, "limiter ceiling")
            compareNear(l.threshold, shown.limiter.threshold, "limiter threshold")
            compareNear(l.release, shown.limiter.release, "limiter release")
        }

        function verifyExpertKnobs(expected) {
            var c = panel.compressorArea
            compareNear(c.ratio, expected.ratio, "ratio")
            compareNear(c.hpFilter, expected.hpFilter, "hpFilter")
            compareNear(c.attack, expected.attack, "attack")
            compareNear(c.release, expected.release, "release")
        }

        // Moves the four controls no preset touches away from their defaults.
        function moveBasicControls() {
            turnKnob(control("inputPoti"), 10)
            turnKnob(control("dryWetPoti"), -20)
            turnKnob(control("outputPoti"), -5)
            dragFader(control("thresholdSlider"), -20)
            var c = panel.compressorArea
            verify(c.input !== 0 && c.dryWet !== 50 && c.output !== 0 && c.threshold !== 0)
            return { input: c.input, dryWet: c.dryWet, output: c.output, threshold: c.threshold }
        }

        function verifyBasicControls(expected) {
            var c = panel.compressorArea
            compareNear(c.input, expected.input, "input")
            compareNear(c.dryWet, expected.dryWet, "dryWet")
            compareNear(c.output, expected.output, "output")
            compareNear(c.threshold, expected.threshold, "threshold")
        }

        name: "DynamicsPanel"
        when: windowShown

        function initTestCase() {
            compressorCustomAtStart = copyOf(Default.compressorCustom)
            limiterCustomAtStart = copyOf(Default.limiterCustom)
        }

        function init() {
            // Custom presets live for the run; every test starts from the defaults.
            restore(Default.compressorCustom, compressorCustomAtStart)
            restore(Default.limiterCustom, limiterCustomAtStart)
            wired = createTemporaryObject(wiredPanelComponent, root)
            verify(wired !== null)
            panel = wired.panel
            chain = wired.engine.masterChain
            waitForRendering(panel)
        }

        function cleanup() {
            panel = null
            chain = null
            wired = null
        }

        function test_start() {
            compare(panel.expertMode, false)
            compare(panel.height, 130)
            compare(panel.width, wired.width)
            compare(byName("presetSelectionBox").currentText, "Punchy")
            verify(!panel.limiterArea.visible)
            verify(!byName("compressorSwitchRow").visible)
            verify(byName("firstKnobPage").visible)
            compare(chain.bypass, false)
            verifyBasicControls({ input: 0, dryWet: 50, output: 0, threshold: 0 })
            verifyExpertKnobs({ ratio: 3, hpFilter: 300, attack: 0.003, release: 0.3 })
            compareNear(panel.limiterArea.release, 0.05, "limiter release")
            compareNear(panel.limiterArea.threshold, 0, "limiter threshold")
            compareNear(panel.limiterArea.ceiling, -0.35, "limiter ceiling")
            verifyChainFollowsPanel()
        }

        function test_viewSwitchChangesNoValue() {
            var basic = moveBasicControls()
            showExpertView()
            compare(panel.height, 220)
            verify(panel.limiterArea.visible)
            verify(!byName("presetSelectionBox").visible)
            verify(byName("compressorSwitchRow").visible)
            showSecondKnobPage()
            verify(!byName("firstKnobPage").visible)
            showBasicView()
            compare(panel.height, 130)
            // The second page belongs to the expert view.
            verify(byName("firstKnobPage").visible)
            verify(!byName("secondKnobPage").visible)
            verifyBasicControls(basic)
            verifyExpertKnobs(Default.compressorPunchy)
            compare(byName("presetSelectionBox").currentText, "Punchy")
            verifyChainFollowsPanel()
        }

        function test_presetPick_data() {
            return [
                { tag: "Crisp", index: 1, expected: { ratio: 2, hpFilter: 90, attack: 0.03, release: 0.3 } },
                { tag: "Flat", index: 2, expected: { ratio: 4, hpFilter: 50, attack: 0.02, release: 0.14 } }
            ]
        }

        function test_presetPick(data) {
            var basic = moveBasicControls()
            pickPreset(data.tag)
            compare(chain.preset, data.index)
            compare(byName("presetSelectionBox").currentText, data.tag)
            verifyExpertKnobs(data.expected)
            verifyBasicControls(basic)
            verifyChainFollowsPanel()

            // Back to Punchy: every preset knob moves back.
            pickPreset("Punchy")
            compare(chain.preset, 0)
            verifyExpertKnobs({ ratio: 3, hpFilter: 300, attack: 0.003, release: 0.3 })
            verifyBasicControls(basic)
            verifyChainFollowsPanel()
        }

        // Every expert change makes "Custom" on leaving the expert view; the
        // three knobs and the fader of the basic view never do.
        function test_leavingExpertView_data() {
            return [
                { tag: "attack knob", custom: "compressor", change: function () {
                    showSecondKnobPage(); turnKnob(control("attackPoti"), -20) } },
                { tag: "ratio knob", custom: "compressor", change: function () {
                    showSecondKnobPage(); turnKnob(control("ratioPoti"), 10) } },
                { tag: "cutoff knob", custom: "compressor", change: function () {
                    showSecondKnobPage(); turnKnob(control("cutoffPoti"), -5) } },
                { tag: "release knob", custom: "compressor", change: function () {
                    showSecondKnobPage(); turnKnob(control("releasePoti"), 10) } },
                { tag: "compressor switch", custom: "compressor", change: function () {
                    clickItem("compressorOffLabel") } },
                { tag: "compressor switch handle", custom: "compressor", change: function () {
                    clickItem("compressorToggle") } },
                { tag: "limiter release knob", custom: "limiter", change: function () {
                    turnKnob(control("releasePoti", "limiter"), 10) } },
                { tag: "limiter threshold fader", custom: "limiter", change: function () {
                    dragFader(control("thresholdSlider", "limiter"), -12) } },
                { tag: "limiter ceiling fader", custom: "limiter", change: function () {
                    dragFader(control("ceilingSlider", "limiter"), -6) } },
                { tag: "limiter switch", custom: "limiter", change: function () {
                    clickItem("limiterOffLabel") } },
                { tag: "input knob", custom: false, change: function () {
                    turnKnob(control("inputPoti"), 10) } },
                { tag: "dry/wet knob", custom: false, change: function () {
                    turnKnob(control("dryWetPoti"), 10) } },
                { tag: "compressor threshold fader", custom: false, change: function () {
                    dragFader(control("thresholdSlider"), -10) } },
                { tag: "no change", custom: false, change: function () {} }
            ]
        }

        function test_leavingExpertView(data) {
            pickPreset("Crisp")
            showExpertView()
            data.change()
            var c = panel.compressorArea
            var l = panel.limiterArea
            var shown = {
                compressor: { enabled: !c.disabled, attack: c.attack, release: c.release, ratio: c.ratio, hpFilter: c.hpFilter },
                limiter: { enabled: !l.disabled, ceiling: l.ceiling, threshold: l.threshold, release: l.release }
            }
            showBasicView()
            var box = byName("presetSelectionBox")
            compare(box.currentText, data.custom ? "Custom" : "Crisp")
            // Showing "Custom" activates nothing.
            compare(chain.preset, 1)
            verifyChainFollowsPanel()
            if (!data.custom) {
                compare(Default.compressorCustom.attack, compressorCustomAtStart.attack)
                compare(Default.limiterCustom.threshold, limiterCustomAtStart.threshold)
                return
            }
            // What the user left in the section changed is its custom preset;
            // the other section's stays as it was.
            var expected = {
                compressor: data.custom === "compressor" ? shown.compressor : compressorCustomAtStart,
                limiter: data.custom === "limiter" ? shown.limiter : limiterCustomAtStart
            }
            for (var key in expected.compressor)
                compareNear(Default.compressorPreset(3)[key], expected.compressor[key], "custom " + key)
            for (key in expected.limiter)
                compareNear(Default.limiterPreset(3)[key], expected.limiter[key], "custom limiter " + key)
            // A pick of "Custom", the entry already shown, activates it.
            pickPreset("Custom")
            compare(chain.preset, 3)
            verifyShown(expected)
            verifyChainFollowsPanel()
            // Another preset moves the controls away; "Custom" brings back what was left.
            pickPreset("Flat")
            pickPreset("Custom")
            compare(chain.preset, 3)
            compare(box.currentText, "Custom")
            verifyShown(expected)
            verifyChainFollowsPanel()
        }

        // "Punchy" picked after an expert change: knobs whose preset default
        // stays the same keep the value the user gave them.
        function test_presetWithUnchangedDefaultsKeepsTurnedKnob() {
            showExpertView()
            showSecondKnobPage()
            turnKnob(control("attackPoti"), 20)
            var attack = panel.compressorArea.attack
            verify(!near(attack, 0.003))
            showBasicView()
            compare(byName("presetSelectionBox").currentText, "Custom")
            compare(chain.preset, 0)
            pickPreset("Punchy")
            compare(byName("presetSelectionBox").currentText, "Punchy")
            compare(chain.preset, 0)
            compareNear(panel.compressorArea.attack, attack, "attack")
            verifyExpertKnobs({ ratio: 3, hpFilter: 300, attack: attack, release: 0.3 })
            verifyChainFollowsPanel()
        }

        function test_enteringAndLeavingWithoutChangeKeepsSelection_data() {
            return [ { tag: "Punchy" }, { tag: "Flat" } ]
        }

        function test_enteringAndLeavingWithoutChangeKeepsSelection(data) {
            pickPreset(data.tag)
            // An earlier expert change is forgotten once the view is entered again.
            showExpertView()
            showSecondKnobPage()
            turnKnob(control("releasePoti"), 10)
            showBasicView()
            compare(byName("presetSelectionBox").currentText, "Custom")
            pickPreset(data.tag)
            var index = chain.preset
            showExpertView()
            showBasicView()
            compare(byName("presetSelectionBox").currentText, data.tag)
            compare(chain.preset, index)
        }

        // The cutoff never rests between 0 and 20 Hz.
        function test_cutoffFloor_data() {
            return [
                { tag: "down from 25 to 20 gives 0", start: 25, pixels: -1, expected: 0 },
                { tag: "down from 25 to 15 gives 0", start: 25, pixels: -2, expected: 0 },
                { tag: "down from 25 to 0 stays 0", start: 25, pixels: -5, expected: 0 },
                { tag: "up from 0 by a step gives 20.001", start: 0, pixels: 1, expected: 20.001 },
                { tag: "up from 0 past the band", start: 0, pixels: 6, expected: 30 }
            ]
        }

        function test_cutoffFloor(data) {
            showExpertView()
            showSecondKnobPage()
            var knob = control("cutoffPoti")
            // From 300: down in whole steps of 5 Hz, then to the start.
            turnKnob(knob, -55)
            compareNear(knob.value, 25, "cutoff")
            if (data.start === 0) {
                turnKnob(knob, -1)
                compareNear(knob.value, 0, "cutoff")
            }
            turnKnob(knob, data.pixels)
            compareNear(knob.value, data.expected, "cutoff")
            compareNear(chain.compHpFilter, data.expected, "chain cutoff")
            verify(panel.compressorArea.expertParameterChanged)
            if (data.expected === 20.001) {
                mouseMove(knob, knob.width / 2, knob.height / 2)
                verify(Panel.findText(knob, "20.0 Hz") !== null, "the hovered knob shows 20.0 Hz")
            }
        }

        // A preset that moves the knob off the floor leaves no trace: the next
        // turn down into the band floors again instead of jumping up.
        function test_cutoffFloorAfterPreset() {
            showExpertView()
            showSecondKnobPage()
            var knob = control("cutoffPoti")
            turnKnob(knob, -60)
            compareNear(knob.value, 0, "cutoff")
            showBasicView()
            pickPreset("Crisp")
            compareNear(knob.value, 90, "cutoff after Crisp")
            showExpertView()
            turnKnob(knob, -14)
            compareNear(knob.value, 0, "cutoff")
            compareNear(chain.compHpFilter, 0, "chain cutoff")
        }

        // The reset brings the compressor back to "Punchy" and the limiter to
        // the defaults of the last activated preset, without activating one.
        function test_resetAfterChangedCustom_data() {
            return [
                { tag: "after Custom", lastPick: "Custom", limiter: "custom" },
                { tag: "after Custom, then Flat", lastPick: "Flat", limiter: "default" }
            ]
        }

        function test_resetAfterChangedCustom(data) {
            showExpertView()
            showSecondKnobPage()
            turnKnob(control("attackPoti"), 20)
            dragFader(control("thresholdSlider", "limiter"), -12)
            dragFader(control("ceilingSlider", "limiter"), -3)
            turnKnob(control("releasePoti", "limiter"), 10)
            var l = panel.limiterArea
            var limiterLeft = { threshold: l.threshold, ceiling: l.ceiling, release: l.release }
            showBasicView()
            pickPreset("Custom")
            compare(chain.preset, 3)
            if (data.lastPick !== "Custom")
                pickPreset(data.lastPick)
            var presetBefore = chain.preset
            // Changes everywhere, the reset comes while the expert view is shown.
            turnKnob(control("inputPoti"), 10)
            showExpertView()
            dragFader(control("thresholdSlider", "limiter"), -30)
            turnKnob(control("releasePoti", "limiter"), -5)
            turnKnob(control("ratioPoti"), 40)
            clickItem("compressorOffLabel")
            mouseClick(byName("bypassButton"))
            verify(chain.bypass)

            panel.reset()

            compare(panel.expertMode, false)
            compare(chain.bypass, false)
            compare(byName("presetSelectionBox").currentText, "Punchy")
            compare(chain.preset, presetBefore)
            verify(!panel.compressorArea.extendedParams)
            verify(!panel.compressorArea.disabled)
            verify(!l.disabled)
            verifyBasicControls({ input: 0, dryWet: 50, output: 0, threshold: 0 })
            verifyExpertKnobs(Default.compressorPunchy)
            var expected = data.limiter === "custom" ? limiterLeft : Default.limiterDefault
            compareNear(l.threshold, expected.threshold, "limiter threshold")
            compareNear(l.ceiling, expected.ceiling, "limiter ceiling")
            compareNear(l.release, expected.release, "limiter release")
            verifyChainFollowsPanel()
        }

        // A programmatic index change is never taken for a pick, also right
        // after the user picked the entry already shown.
        function test_onlyUserPicksActivate() {
            var box = byName("presetSelectionBox")
            pickPreset("Punchy")
            pickPreset("Punchy")
            compare(chain.preset, 0)
            // Wheel picks count.
            mouseWheel(box, box.width / 2, box.height / 2, 0, -120)
            compare(box.currentText, "Crisp")
            compare(chain.preset, 1)
            verifyExpertKnobs({ ratio: 2, hpFilter: 90, attack: 0.03, release: 0.3 })
            // The reset shows "Punchy" without activating it, also after the
            // user had picked the entry shown.
            panel.reset()
            compare(box.currentText, "Punchy")
            compare(chain.preset, 1)
            box.currentIndex = 2
            compare(chain.preset, 1)
            verifyExpertKnobs(Default.compressorPunchy)
        }

        function test_bypassButton() {
            var button = byName("bypassButton")
            compare(Qt.colorEqual(button.color, Color.grayValue), true)
            mouseClick(button)
            compare(chain.bypass, true)
            compare(Qt.colorEqual(button.color, Color.mediumGray), true)
            mouseClick(button)
            compare(chain.bypass, false)
            compare(Qt.colorEqual(button.color, Color.grayValue), true)
        }

        // Behind an off cover nothing moves, whatever the mouse does.
        function test_offCoverTakesTheMouse_data() {
            return [
                { tag: "input knob", off: "compressorOffLabel", on: "compressorOnLabel", name: "inputPoti" },
                { tag: "ratio knob", off: "compressorOffLabel", on: "compressorOnLabel", name: "ratioPoti", page2: true },
                { tag: "attack knob", off: "compressorOffLabel", on: "compressorOnLabel", name: "attackPoti", page2: true },
                { tag: "compressor threshold", off: "compressorOffLabel", on: "compressorOnLabel", name: "thresholdSlider", fader: true },
                { tag: "limiter release knob", off: "limiterOffLabel", on: "limiterOnLabel", name: "releasePoti", section: "limiter" },
                { tag: "limiter threshold", off: "limiterOffLabel", on: "limiterOnLabel", name: "thresholdSlider", section: "limiter", fader: true },
                { tag: "limiter ceiling", off: "limiterOffLabel", on: "limiterOnLabel", name: "ceilingSlider", section: "limiter", fader: true }
            ]
        }

        function test_offCoverTakesTheMouse(data) {
            showExpertView()
            if (data.page2)
                showSecondKnobPage()
            var target = control(data.name, data.section)
            var before = target.value
            var enabledProperty = data.section === "limiter" ? "limiterEnabled" : "compEnabled"
            clickItem(data.off)
            compare(chain[enabledProperty], false)
            var cover = byName(data.section === "limiter" ? "limiterOffCover" : "compressorOffCover")
            verify(cover.visible)
            var move = function () {
                if (data.fader)
                    dragFader(target, -25)
                else
                    turnKnob(target, 15)
            }
            move()
            compare(target.value, before)
            clickItem(data.on)
            compare(chain[enabledProperty], true)
            verify(!cover.visible)
            move()
            verify(target.value !== before)
            verifyChainFollowsPanel()
        }

        // The compressor's output meter shows the last stage that runs on
        // what is heard: the limiter in the basic view, or the engine's output
        // while the master file (which bypasses the chain) is chosen.
        function test_outputMeterSource_data() {
            return [
                { tag: "basic, limiter on", expert: false, limiterOn: true, master: false, compressor: 0.41, limiter: 0.41 },
                { tag: "basic, limiter on, master", expert: false, limiterOn: true, master: true, compressor: 0.51, limiter: 0.51 },
                { tag: "basic, limiter off", expert: false, limiterOn: false, master: false, compressor: 0.21, limiter: 0.41 },
                { tag: "basic, limiter off, master", expert: false, limiterOn: false, master: true, compressor: 0.21, limiter: 0.51 },
                { tag: "expert, limiter on", expert: true, limiterOn: true, master: false, compressor: 0.21, limiter: 0.41 },
                { tag: "expert, limiter on, master", expert: true, limiterOn: true, master: true, compressor: 0.21, limiter: 0.51 },
                { tag: "expert, limiter off", expert: true, limiterOn: false, master: false, compressor: 0.21, limiter: 0.41 },
                { tag: "expert, limiter off, master", expert: true, limiterOn: false, master: true, compressor: 0.21, limiter: 0.51 }
            ]
        }

        function test_outputMeterSource(data) {
            // The panel goes first, before the engine it reads.
            var fakePanel = createTemporaryObject(fakePanelComponent, root)
            var fake = createTemporaryObject(fakeEngineComponent, root)
            fakePanel.audioEngine = fake
            fake.masterChain.limiterEnabled = data.limiterOn
            fakePanel.expertMode = data.expert
            fakePanel.masterSelected = data.master
            var compressorMeter = findChild(fakePanel.compressorArea, "compressorOutputMeter")
            var limiterMeter = findChild(fakePanel.limiterArea, "limiterOutputMeter")
            compareNear(compressorMeter.peak, data.compressor, "compressor output meter peak")
            compareNear(compressorMeter.rms, data.compressor - 0.01, "compressor output meter rms")
            compareNear(limiterMeter.peak, data.limiter, "limiter output meter peak")
            compareNear(limiterMeter.rms, data.limiter - 0.01, "limiter output meter rms")
            // The other meters always show their stage.
            compareNear(findChild(fakePanel.compressorArea, "compressorInputMeter").peak, 0.11, "compressor input")
            compareNear(findChild(fakePanel.compressorArea, "compressorGrMeter").minusPeak, 0.05, "compressor GR")
            compareNear(findChild(fakePanel.limiterArea, "limiterInputMeter").peak, 0.31, "limiter input")
            compareNear(findChild(fakePanel.limiterArea, "limiterGrMeter").minusPeak, 0.06, "limiter GR")
        }

        // A level past 0 dB latches the clip field of both output meters
        // until the panel is reset.
        function test_resetClearsClipLatch() {
            // The panel goes first, before the engine it reads.
            var fakePanel = createTemporaryObject(fakePanelComponent, root)
            var fake = createTemporaryObject(fakeEngineComponent, root)
            fakePanel.audioEngine = fake
            fakePanel.expertMode = true
            var compressorMeter = findChild(fakePanel.compressorArea, "compressorOutputMeter")
            var limiterMeter = findChild(fakePanel.limiterArea, "limiterOutputMeter")
            fake.masterChain.compOutputLevelPeak = 0.9
            fake.masterChain.limiterOutputLevelPeak = 0.9
            fake.masterChain.compOutputLevelPeak = 0.1
            fake.masterChain.limiterOutputLevelPeak = 0.1
            verify(compressorMeter.levelWarning)
            verify(limiterMeter.levelWarning)
            fakePanel.reset()
            verify(!compressorMeter.levelWarning)
            verify(!limiterMeter.levelWarning)
        }
    }
}
