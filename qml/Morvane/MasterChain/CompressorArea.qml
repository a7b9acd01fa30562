import QtQuick 2.2
import morvane 1.0
import "./../../Definitions"
import "./../../Widgets" as Widgets

// The compressor section of the dynamics panel. Its controls hold the
// settings; the stem area binds the chain's parameters to the aliases below.
// The cutoff knob also writes the chain's `compHpFilter` itself, after its
// floor rule, on every change.
Item {
    id: compressor

    property var masterChain: null
    property var outputLevel: null
    property bool expertView: false
    property bool expertParameterChanged: false
    property bool extendedParams: false
    // The switch's left position is "Off": true means the compressor is off.
    property alias disabled: compressorToggle.value
    property alias isMaster: outputMeter.isMaster
    property alias input: inputPoti.value
    property alias dryWet: dryWetPoti.value
    property alias output: outputPoti.value
    property alias threshold: thresholdSlider.value
    property alias ratio: ratioPoti.value
    property alias hpFilter: cutoffPoti.value
    property alias attack: attackPoti.value
    property alias release: releasePoti.value

    // True while the cutoff knob rests at 0 after the floor rule put it there.
    property bool cutoffFloored: false
    readonly property bool chainCompEnabled: masterChain ? masterChain.compEnabled : !disabled
    readonly property bool chainLimiterEnabled: masterChain ? masterChain.limiterEnabled : true
    readonly property int firstDividerX: 135
    readonly property int secondDividerX: 408

    function updatePresetParameters(index) {
        var preset = Default.compressorPreset(index)
        if (preset === undefined)
            return
        compressorToggle.value = !preset.enabled
        // A knob resets to its default only when the default changes.
        ratioPoti.defaultValue = preset.ratio
        cutoffPoti.defaultValue = preset.hpFilter
        attackPoti.defaultValue = preset.attack
        releasePoti.defaultValue = preset.release
    }

    function reset() {
        compressorToggle.value = false
        inputPoti.reset()
        dryWetPoti.reset()
        outputPoti.reset()
        thresholdSlider.reset()
        updatePresetParameters(0)
        attackPoti.reset()
        releasePoti.reset()
        ratioPoti.reset()
        cutoffPoti.reset()
        extendedParams = false
        expertParameterChanged = false
        outputMeter.levelWarning = false
    }

    function noteExpertChange() {
        if (expertView)
            expertParameterChanged = true
    }

    // Cutoffs of 20 Hz and below mean "off": turning down into that band
    // snaps to 0, turning up from 0 jumps to just above it.
    function applyCutoffFloor() {
        var value = cutoffPoti.value
        if (value > 20) {
            // Left the floor by any road (preset, reset, drag): the next
            // descent into the band floors again.
            cutoffFloored = false
        } else if (!cutoffFloored) {
            cutoffFloored = true
            if (value !== 0)
                cutoffPoti.value = 0
        } else if (value > 0) {
            cutoffFloored = false
            cutoffPoti.value = 20.001
        }
        if (masterChain)
            masterChain.compHpFilter = cutoffPoti.value
        noteExpertChange()
    }

    function writeCustomPreset() {
        var custom = Default.compressorCustom
        custom.enabled = !disabled
        custom.attack = attack
        custom.release = release
        custom.ratio = ratio
        custom.hpFilter = hpFilter
    }

    height: 88

    onExpertViewChanged: {
        if (expertView)
            expertParameterChanged = false
        else if (expertParameterChanged)
            writeCustomPreset()
    }

    Text {
        x: 15
        y: 26
        visible: compressor.expertView
        text: "Compressor"
        font.pixelSize: 11
        font.bold: true
        color: Color.transparentWhite055
    }

    Item {
        objectName: "compressorSwitchRow"
        x: appMargins
        y: 44
        visible: compressor.expertView

        Text {
            id: offLabel

            objectName: "compressorOffLabel"
            text: "Off"
            font.pixelSize: 11
            color: Color.transparentWhite07
            opacity: compressor.chainCompEnabled ? 0.4 : 1.0

            MouseArea {
                anchors.fill: parent
                anchors.margins: -5
                onPressed: compressorToggle.value = true
            }
        }

        Widgets.ToggleButton {
            id: compressorToggle

            objectName: "compressorToggle"
            x: offLabel.width + 10
            y: 2
            width: 22
            height: 10
            value: false
            grooveColor: Color.stemAreaButtonBgColor
            handleColor: Qt.rgba(0.7, 0.7, 0.7, 1)
            onValueChanged: compressor.noteExpertChange()
        }

        Text {
            objectName: "compressorOnLabel"
            x: compressorToggle.x + compressorToggle.width + 10
            text: "On"
            font.pixelSize: 11
            color: Color.transparentWhite07
            opacity: compressor.chainCompEnabled ? 1.0 : 0.4

            MouseArea {
                anchors.fill: parent
                anchors.margins: -5
                onPressed: compressorToggle.value = false
            }
        }
    }

    Rectangle {
        x: compressor.firstDividerX
        y: appMargins / 2
        width: 1
        height: compressor.height - appMargins
        color: Color.dividerLineColor
    }

    Rectangle {
        x: compressor.secondDividerX
        y: appMargins / 2
        width: 1
        height: compressor.height - appMargins
        color: Color.dividerLineColor
    }

    Item {
        id: previousPageArrow

        x: compressor.firstDividerX + 10
        y: 40
        width: 5
        height: 8
        rotation: 180
        visible: compressor.expertView

        Polygon {
            points: [Qt.point(0, 0), Qt.point(0, 8), Qt.point(5, 4)]
            color: "white"
            opacity: 0.4
            antialiasing: true
        }
    }

    Item {
        id: nextPageArrow

        x: compressor.secondDividerX - 10 - width
        y: 40
        width: 5
        height: 8
        visible: compressor.expertView

        Polygon {
            points: [Qt.point(0, 0), Qt.point(0, 8), Qt.point(5, 4)]
            color: "white"
            opacity: 0.4
            antialiasing: true
        }
    }

    // The page switches answer in both views; the arrows show only in the
    // expert view, where the second page can be seen.
    MouseArea {
        objectName: "previousPageArea"
        x: previousPageArrow.x - 5
        y: previousPageArrow.y - 10
        width: 15
        height: 28
        onClicked: compressor.extendedParams = !compressor.extendedParams
    }

    MouseArea {
        objectName: "nextPageArea"
        x: nextPageArrow.x - 5
        y: nextPageArrow.y - 10
        width: 15
        height: 28
        onClicked: compressor.extendedParams = !compressor.extendedParams
    }

    Row {
        objectName: "firstKnobPage"
        x: 185
        y: 22
        spacing: 50
        visible: !(compressor.expertView && compressor.extendedParams)

        Widgets.Knob {
            id: inputPoti

            objectName: "inputPoti"
            y: 6
            range: [-12, 12]
            unit: "dB"
            fractionalDigits: 1
            defaultValue: Default.compressorBasic.inputGain
            value: defaultValue
            label: "Input"
        }

        Widgets.Knob {
            id: dryWetPoti

            objectName: "dryWetPoti"
            width: 30
            range: [0, 100]
            unit: "%"
            fractionalDigits: 1
            valueArcLineWidth: 4
            labelVerticalOffset: 29
            defaultValue: Default.compressorBasic.dryWet
            value: defaultValue
            label: "Dry/Wet"
        }

        Widgets.Knob {
            id: outputPoti

            objectName: "outputPoti"
            y: 6
            range: [-12, 12]
            unit: "dB"
            fractionalDigits: 1
            defaultValue: Default.compressorBasic.outputGain
            value: defaultValue
            label: "Output"
        }
    }

    Row {
        objectName: "secondKnobPage"
        x: 170
        y: 22
        spacing: 40
        visible: compressor.expertView && compressor.extendedParams

        Widgets.Knob {
            id: ratioPoti

            objectName: "ratioPoti"
            y: 6
            range: [1.5, 10]
            discreteValues: [1.5, 2, 3, 4, 5, 10]
            unit: ""
            fractionalDigits: 1
            defaultValue: Default.compressorCustom.ratio
            value: defaultValue
            label: "Ratio"
            onValueChanged: compressor.noteExpertChange()
        }

        Widgets.Knob {
            id: cutoffPoti

            objectName: "cutoffPoti"
            y: 6
            range: [0, 500]
            step: 5
            fineStep: 0.1
            unit: "Hz"
            fractionalDigits: 1
            defaultValue: Default.compressorCustom.hpFilter
            value: defaultValue
            label: "HP Cutoff"
            onValueChanged: compressor.applyCutoffFloor()
        }

        Widgets.Knob {
            id: attackPoti

            objectName: "attackPoti"
            y: 6
            range: [0.0001, 0.03]
            unit: "sec"
            fractionalDigits: 4
            defaultValue: Default.compressorCustom.attack
            value: defaultValue
            label: "Attack"
            onValueChanged: compressor.noteExpertChange()
        }

        Widgets.Knob {
            id: releasePoti

            objectName: "releasePoti"
            y: 6
            range: [0.1, 1.6]
            unit: "sec"
            fractionalDigits: 2
            defaultValue: Default.compressorCustom.release
            value: defaultValue
            label: "Release"
            onValueChanged: compressor.noteExpertChange()
        }
    }

    Text {
        objectName: "inputFaderLabel"
        x: compressor.secondDividerX + 1
        y: 8
        width: 75
        horizontalAlignment: Text.AlignRight
        text: "Input"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Text {
        objectName: "thresholdFaderLabel"
        x: compressor.secondDividerX + 1
        y: 25
        width: 75
        horizontalAlignment: Text.AlignRight
        text: thresholdSlider.mouseAction ? thresholdSlider.displayValue : "Threshold"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Text {
        x: compressor.secondDividerX + 1
        y: 41
        width: 75
        horizontalAlignment: Text.AlignRight
        text: "GR"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Text {
        x: compressor.secondDividerX + 1
        y: 58
        width: 75
        horizontalAlignment: Text.AlignRight
        text: "Output"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Item {
        id: meterArea

        x: 495
        y: 13
        width: compressor.width - appMargins - x
        height: compressor.height - appMargins / 2 - y

        MeterScale {
            y: -5
            width: meterArea.width
            lineHeight: compressor.height - appMargins - 2
            showLabels: true
        }

        Column {
            width: meterArea.width

            Widgets.LevelMeter {
                objectName: "compressorInputMeter"
                width: parent.width
                peak: compressor.masterChain ? compressor.masterChain.compInputLevelPeak : 0
                rms: compressor.masterChain ? compressor.masterChain.compInputLevelRms : 0
            }

            Item { width: 1; height: 8 }

            Widgets.Slider {
                id: thresholdSlider

                objectName: "thresholdSlider"
                width: meterArea.width - Math.floor(meterArea.width / 3) - 1
                range: [-40, 0]
                unit: "dB"
                fractionalDigits: 1
                defaultValue: Default.compressorBasic.threshold
            }

            Item { width: 1; height: 8 }

            Widgets.LevelMeter {
                objectName: "compressorGrMeter"
                width: parent.width
                isGrMeter: true
                peak: 2 / 3
                minusPeak: compressor.masterChain ? compressor.masterChain.compGrLevel : 0
            }

            Item { width: 1; height: 12 }

            Widgets.LevelMeter {
                id: outputMeter

                // The master file bypasses the chain: while it is chosen, the
                // meter that would show the chain's last stage shows what the
                // engine plays.
                property bool isMaster: false
                readonly property bool showsCompressor: compressor.expertView || !compressor.chainLimiterEnabled

                objectName: "compressorOutputMeter"
                width: parent.width
                isOutputMeter: true
                peak: outputMeterSource.peak
                rms: outputMeterSource.rms
            }
        }
    }

    QtObject {
        id: outputMeterSource

        readonly property var chain: compressor.masterChain
        readonly property var level: compressor.outputLevel
        readonly property real peak: {
            if (outputMeter.showsCompressor)
                return chain ? chain.compOutputLevelPeak : 0
            if (outputMeter.isMaster)
                return level ? level.peak : 0
            return chain ? chain.limiterOutputLevelPeak : 0
        }
        readonly property real rms: {
            if (outputMeter.showsCompressor)
                return chain ? chain.compOutputLevelRms : 0
            if (outputMeter.isMaster)
                return level ? level.rms : 0
            return chain ? chain.limiterOutputLevelRms : 0
        }
    }

    // Off: the controls stay visible but take no input.
    Rectangle {
        objectName: "compressorOffCover"
        x: compressor.firstDividerX
        width: compressor.width - x
        height: compressor.height - 8
        visible: compressor.expertView && !compressor.chainCompEnabled
        color: Color.innerAreaBgColor
        opacity: 0.85

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
    }
}
