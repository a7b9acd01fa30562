import QtQuick 2.2
import "../Definitions"

// Meter bar for levels normalised to 0..1 of its scale. On the -40..+20 dB
// scale of the interface the zone borders 0.584 and 0.666 lie at about -5 dB
// and at 0 dB. An output meter latches the clip field once the peak passes
// 0 dB, until the user clicks the meter or its panel resets the latch.
// In gain-reduction mode a red bar grows leftwards from the end of the grey
// bar that `peak` sets.
Rectangle {
    id: meter

    property real peak: 0.0
    property real rms: 0.0
    property real minusPeak: 0.0
    property bool isGrMeter: false
    property bool levelWarning: false
    property bool isOutputMeter: false
    property int peakOffset: pixels(peak)
    property int rmsOffset: pixels(rms)
    property int minusPeakWidth: pixels(minusPeak)
    property int progressBarHeight: 4
    readonly property var colorProportions: [0.584, 0.666, 1.0]
    readonly property real redAreaWidth: peakOffset - colorProportions[1] * width
    readonly property real pixelCorrection: colorProportions[1] / width

    // A level clamped to 0..1 as whole pixels of the parent's width.
    function pixels(level) {
        var parentWidth = parent ? parent.width : 0
        return Math.round(Math.min(Math.max(level, 0), 1) * parentWidth)
    }

    width: 120
    height: 6
    color: Color.meterBackgroundColor

    Component.onCompleted: levelWarning = false
    onRedAreaWidthChanged: {
        if (isOutputMeter && redAreaWidth > pixelCorrection)
            levelWarning = true
    }

    Rectangle {
        objectName: "clipField"
        x: meter.colorProportions[1] * meter.width
        anchors.verticalCenter: parent.verticalCenter
        width: meter.width - x
        height: meter.progressBarHeight
        color: Color.clippingRed
        visible: !meter.isGrMeter && meter.levelWarning
    }

    Item {
        objectName: "levelBars"
        anchors.fill: parent
        visible: !meter.isGrMeter

        Rectangle {
            objectName: "greenZone"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(meter.peakOffset, meter.colorProportions[0] * meter.width)
            height: meter.progressBarHeight
            color: Color.levelmeterGreen
        }

        Rectangle {
            objectName: "yellowZone"
            x: meter.colorProportions[0] * meter.width
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(Math.max(0, meter.peakOffset - x),
                            (meter.colorProportions[1] - meter.colorProportions[0]) * meter.width)
            height: meter.progressBarHeight
            color: Color.levelmeterYellow
        }

        Rectangle {
            objectName: "redZone"
            x: meter.colorProportions[1] * meter.width
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, meter.redAreaWidth)
            height: meter.progressBarHeight
            color: Color.levelmeterRed
        }

        Rectangle {
            objectName: "rmsMark"
            x: meter.rmsOffset
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: meter.progressBarHeight
            visible: meter.rmsOffset !== 0
            color: meter.rms <= meter.colorProportions[0] ? Color.rmsGreen
                 : meter.rms <= meter.colorProportions[1] + meter.pixelCorrection ? Color.rmsYellow
                 : Color.rmsRed
        }
    }

    Rectangle {
        id: gainBar

        objectName: "gainBar"
        anchors.verticalCenter: parent.verticalCenter
        width: meter.peak * (meter.parent ? meter.parent.width : 0)
        height: meter.progressBarHeight
        color: Color.meterForegroundColor
        visible: meter.isGrMeter

        Rectangle {
            objectName: "gainReductionBar"
            anchors.right: parent.right
            width: meter.width === 0 ? 0 : meter.minusPeakWidth / meter.width * meter.peakOffset
            height: parent.height
            color: Color.gainreductionRed
        }
    }

    MouseArea {
        objectName: "meterMouseArea"
        anchors.fill: parent
        onClicked: meter.levelWarning = false
    }
}
