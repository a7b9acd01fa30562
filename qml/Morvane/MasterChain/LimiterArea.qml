import QtQuick 2.2
import "./../../Definitions"
import "./../../Widgets" as Widgets

// The limiter section of the dynamics panel, shown in the expert view only.
// Its controls hold the settings; the stem area binds the chain's limiter
// parameters to the aliases below.
Item {
    id: limiter

    property var masterChain: null
    property var outputLevel: null
    property bool expertParameterChanged: false
    property alias isMaster: outputMeter.isMaster
    // The switch's left position is "Off": true means the limiter is off.
    property alias disabled: limiterToggle.value
    property alias release: releasePoti.value
    property alias threshold: thresholdSlider.value
    property alias ceiling: ceilingSlider.value

    readonly property int firstDividerX: 135
    readonly property int secondDividerX: 408

    function updatePresetParameters(index) {
        var preset = Default.limiterPreset(index)
        limiterToggle.value = !preset.enabled
        // A control resets to its default only when the default changes.
        releasePoti.defaultValue = preset.release
        ceilingSlider.defaultValue = preset.ceiling
        thresholdSlider.defaultValue = preset.threshold
    }

    // Back to the defaults of the last activated preset; no preset is loaded.
    function reset() {
        limiterToggle.value = false
        releasePoti.reset()
        ceilingSlider.reset()
        thresholdSlider.reset()
        outputMeter.levelWarning = false
    }

    function noteExpertChange() {
        if (visible)
            expertParameterChanged = true
    }

    function writeCustomPreset() {
        var custom = Default.limiterCustom
        custom.enabled = !disabled
        custom.ceiling = ceiling
        custom.threshold = threshold
        custom.release = release
    }

    height: 90

    onVisibleChanged: {
        if (visible)
            expertParameterChanged = false
        else if (expertParameterChanged)
            writeCustomPreset()
    }

    Text {
        x: 15
        y: 24
        text: "Limiter"
        font.pixelSize: 11
        font.bold: true
        color: Color.transparentWhite055
    }

    Item {
        x: appMargins
        y: 43

        Text {
            id: offLabel

            objectName: "limiterOffLabel"
            text: "Off"
            font.pixelSize: 11
            color: Color.transparentWhite07
            opacity: limiter.disabled ? 1.0 : 0.4

            MouseArea {
                anchors.fill: parent
                anchors.margins: -5
                onPressed: limiterToggle.value = true
            }
        }

        Widgets.ToggleButton {
            id: limiterToggle

            objectName: "limiterToggle"
            x: offLabel.width + 10
            y: 2
            width: 22
            height: 10
            value: false
            grooveColor: Color.stemAreaButtonBgColor
            handleColor: Qt.rgba(0.7, 0.7, 0.7, 1)
            onValueChanged: limiter.noteExpertChange()
        }

        Text {
            objectName: "limiterOnLabel"
            x: limiterToggle.x + limiterToggle.width + 10
            text: "On"
            font.pixelSize: 11
            color: Color.transparentWhite07
            opacity: limiter.disabled ? 0.4 : 1.0

            MouseArea {
                anchors.fill: parent
                anchors.margins: -5
                onPressed: limiterToggle.value = false
            }
        }
    }

    Rectangle {
        x: limiter.firstDividerX
        y: appMargins / 2
        width: 1
        height: limiter.height - appMargins
        color: Color.dividerLineColor
    }

    Rectangle {
        x: limiter.secondDividerX
        y: appMargins / 2
        width: 1
        height: limiter.height - appMargins
        color: Color.dividerLineColor
    }

    Widgets.Knob {
        id: releasePoti

        objectName: "releasePoti"
        x: 260
        y: 22 + 3
        range: [0.001, 1.0]
        unit: "sec"
        fractionalDigits: 3
        defaultValue: Default.limiterCustom.release
        label: "Release"
        onValueChanged: limiter.noteExpertChange()
    }

    Text {
        x: limiter.secondDividerX + 1
        y: 7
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
        x: limiter.secondDividerX + 1
        y: 24
        width: 75
        horizontalAlignment: Text.AlignRight
        text: thresholdSlider.mouseAction ? thresholdSlider.displayValue : "Threshold"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Text {
        x: limiter.secondDividerX + 1
        y: 40
        width: 75
        horizontalAlignment: Text.AlignRight
        text: "GR"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Text {
        objectName: "ceilingFaderLabel"
        x: limiter.secondDividerX + 1
        y: 56
        width: 75
        horizontalAlignment: Text.AlignRight
        text: ceilingSlider.mouseAction ? ceilingSlider.displayValue : "Ceiling"
        font.family: "PragmaticaTT"
        font.pixelSize: 10
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    Text {
        x: limiter.secondDividerX + 1
        y: 73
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
        y: 10
        width: limiter.width - appMargins - x
        height: limiter.height - appMargins / 2 - y

        MeterScale {
            y: -3
            width: meterArea.width
            lineHeight: 83
        }

        Column {
            y: 2
            width: meterArea.width

            Widgets.LevelMeter {
                objectName: "limiterInputMeter"
                width: parent.width
                peak: limiter.masterChain ? limiter.masterChain.limiterInputLevelPeak : 0
                rms: limiter.masterChain ? limiter.masterChain.limiterInputLevelRms : 0
            }

            Item { width: 1; height: 8 }

            Widgets.Slider {
                id: thresholdSlider

                objectName: "thresholdSlider"
                width: meterArea.width - Math.floor(meterArea.width / 3) - 1
                range: [-40, 0]
                unit: "dB"
                fractionalDigits: 1
                defaultValue: Default.limiterCustom.threshold
                onValueChanged: limiter.noteExpertChange()
            }

            Item { width: 1; height: 8 }

            Widgets.LevelMeter {
                objectName: "limiterGrMeter"
                width: parent.width
                isGrMeter: true
                peak: 2 / 3
                minusPeak: limiter.masterChain ? limiter.masterChain.limiterGrLevel : 0
            }

            Item { width: 1; height: 7 }

            Widgets.Slider {
                id: ceilingSlider

                objectName: "ceilingSlider"
                width: thresholdSlider.width
                range: [-40, 0]
                unit: "dB"
                fractionalDigits: 1
                defaultValue: Default.limiterCustom.ceiling
                onValueChanged: limiter.noteExpertChange()
            }

            Item { width: 1; height: 8 }

            Widgets.LevelMeter {
                id: outputMeter

                // The master file bypasses the chain: while it is chosen the
                // meter shows what the engine plays.
                property bool isMaster: false

                objectName: "limiterOutputMeter"
                width: parent.width
                isOutputMeter: true
                peak: isMaster ? (limiter.outputLevel ? limiter.outputLevel.peak : 0)
                               : (limiter.masterChain ? limiter.masterChain.limiterOutputLevelPeak : 0)
                rms: isMaster ? (limiter.outputLevel ? limiter.outputLevel.rms : 0)
                              : (limiter.masterChain ? limiter.masterChain.limiterOutputLevelRms : 0)
            }
        }
    }

    // Off: the controls stay visible but take no input.
    Rectangle {
        objectName: "limiterOffCover"
        x: limiter.firstDividerX
        width: limiter.width - x
        height: limiter.height
        visible: limiter.disabled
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
