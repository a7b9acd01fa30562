import QtQuick 2.2
import "./../../Definitions"

// The dynamics panel: header with the view switch and "Bypass", the preset
// selector, the compressor and (expert view) the limiter section. The stem
// area binds the chain's parameters to the sections' values; the panel itself
// writes the chain's `bypass` and `preset`.
Rectangle {
    id: panel

    property var audioEngine: null
    property bool expertMode: false
    property bool masterSelected: false
    property alias compressorArea: compressorArea
    property alias limiterArea: limiterArea

    readonly property var masterChain: audioEngine ? audioEngine.masterChain : null
    readonly property var outputLevel: audioEngine ? audioEngine.outputLevel : null

    function reset() {
        if (masterChain)
            masterChain.bypass = false
        expertMode = false
        presetSelectionBox.currentIndex = 0
        compressorArea.reset()
        limiterArea.reset()
    }

    // A pick of the user: the chain applies the preset itself, then the
    // sections move the controls whose defaults the preset changes.
    function activatePreset(index) {
        if (masterChain) {
            var presetChanges = masterChain.preset !== index
            masterChain.preset = index
            if (presetChanges)
                presetFollowUp.watch(index)
        }
        compressorArea.updatePresetParameters(index)
        limiterArea.updatePresetParameters(index)
    }

    color: Color.innerAreaBgColor
    radius: 3
    width: parent ? parent.width : 0
    height: expertMode ? 220 : 130

    onExpertModeChanged: {
        if (!expertMode && (compressorArea.expertParameterChanged || limiterArea.expertParameterChanged))
            presetSelectionBox.currentIndex = 3
    }

    Item {
        id: header

        x: appMargins
        y: appMargins / 2
        width: panel.width - 2 * appMargins
        height: 20

        Text {
            x: -1
            text: "Dynamics"
            font.pixelSize: 13
            font.bold: true
            color: Color.transparentWhite07
        }

        Text {
            id: basicLabel

            objectName: "basicLabel"
            x: 80
            text: "Basic"
            font.family: "PragmaticaTT"
            font.pixelSize: 13
            color: panel.expertMode ? Color.transparentWhite03 : Color.transparentWhite07

            Rectangle {
                anchors.top: parent.bottom
                width: parent.width
                height: 1
                visible: !panel.expertMode
                color: Color.transparentWhite055
            }

            MouseArea {
                anchors.fill: parent
                onClicked: panel.expertMode = false
            }
        }

        Text {
            id: expertLabel

            objectName: "expertLabel"
            x: 125
            text: "Expert"
            font.family: "PragmaticaTT"
            font.pixelSize: 13
            color: panel.expertMode ? Color.transparentWhite07 : Color.transparentWhite03

            Rectangle {
                anchors.top: parent.bottom
                width: parent.width + 2
                height: 1
                visible: panel.expertMode
                color: Color.transparentWhite055
            }

            MouseArea {
                anchors.fill: parent
                onClicked: panel.expertMode = true
            }
        }

        Rectangle {
            objectName: "bypassButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 16
            radius: 1
            color: panel.masterChain && panel.masterChain.bypass ? Color.mediumGray : Color.grayValue

            Text {
                anchors.centerIn: parent
                text: "Bypass"
                font.family: "PragmaticaTT"
                font.pixelSize: 11
                color: Color.transparentWhite055
            }

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (panel.masterChain)
                        panel.masterChain.bypass = !panel.masterChain.bypass
                }
            }
        }
    }

    CompressorArea {
        id: compressorArea

        objectName: "compressorArea"
        anchors.top: header.bottom
        anchors.topMargin: appMargins / 2
        width: panel.width
        masterChain: panel.masterChain
        outputLevel: panel.outputLevel
        expertView: panel.expertMode
        isMaster: panel.masterSelected
    }

    LimiterArea {
        id: limiterArea

        objectName: "limiterArea"
        anchors.top: compressorArea.bottom
        anchors.topMargin: 3
        width: panel.width
        visible: panel.expertMode
        masterChain: panel.masterChain
        outputLevel: panel.outputLevel
        isMaster: panel.masterSelected
    }

    PresetSelection {
        id: presetSelectionBox

        objectName: "presetSelectionBox"
        x: compressorArea.x + 9
        y: compressorArea.y + 24
        visible: !panel.expertMode
        onPresetPicked: panel.activatePreset(index)
    }

    // The chain answers a new preset on the audio thread by overwriting its
    // attack, release, ratio, cutoff and limiter values with the preset's own
    // (for "Custom" with those of "Flat"). Controls whose values the pick left
    // alone would then differ from what the chain runs. Once that answer has
    // arrived, the controls' values are sent again.
    Timer {
        id: presetFollowUp

        property int preset: -1

        function watch(index) {
            preset = Math.min(index, 2)
            restart()
        }

        function near(a, b) {
            return Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b))
        }

        function followUp() {
            var chain = panel.masterChain
            if (!chain) {
                stop()
                return
            }
            var compressor = Default.compressorPreset(preset)
            var limiter = Default.limiterPreset(preset)
            var pairs = [
                { name: "compAttack", preset: compressor.attack, control: compressorArea.attack },
                { name: "compRelease", preset: compressor.release, control: compressorArea.release },
                { name: "compRatio", preset: compressor.ratio, control: compressorArea.ratio },
                { name: "compHpFilter", preset: compressor.hpFilter, control: compressorArea.hpFilter },
                { name: "limiterThreshold", preset: limiter.threshold, control: limiterArea.threshold },
                { name: "limiterRelease", preset: limiter.release, control: limiterArea.release },
                { name: "limiterCeiling", preset: limiter.ceiling, control: limiterArea.ceiling }
            ]
            // Where a control holds the preset's value the answer changes nothing.
            // Elsewhere the chain shows the control's value (the stem area's
            // bindings wrote it) until the answer has overwritten all of them.
            var differing = pairs.filter(function (p) { return !near(p.control, p.preset) })
            var arrived = differing.every(function (p) { return !near(chain[p.name], p.control) })
            if (!arrived)
                return
            differing.forEach(function (p) { chain[p.name] = p.control })
            stop()
        }

        interval: 50
        repeat: true
        onTriggered: followUp()
    }
}
