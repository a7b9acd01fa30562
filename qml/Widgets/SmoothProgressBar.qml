import QtQuick 2.2
import QtQuick.Controls 1.2

// Progress bar for coarse progress reports: between two reports the shown
// value creeps on towards one step beyond the last report, slower the closer
// it gets, so a long step still shows movement. A new report is shown at once.
Item {
    id: smoothProgressBar

    property alias value: levels.rawValue
    property alias running: creepTimer.running
    property alias smoothValue: levels.smoothValue
    property alias maximumValue: progressBar.maximumValue
    property alias minimumValue: progressBar.minimumValue
    property alias style: progressBar.style

    height: 15

    QtObject {
        id: levels

        property real rawValue: 0
        property real smoothValue: 0
        readonly property int smoothUpdateTime: 20
        readonly property real smoothMaxIncrement: 0.006

        onRawValueChanged: smoothValue = rawValue
    }

    Timer {
        id: creepTimer

        interval: levels.smoothUpdateTime
        repeat: true
        running: true
        onTriggered: levels.smoothValue = Math.min(
                         levels.smoothValue + levels.smoothMaxIncrement * (levels.rawValue - levels.smoothValue + 1),
                         progressBar.maximumValue)
    }

    ProgressBar {
        id: progressBar

        objectName: "stockProgressBar"
        anchors.fill: parent
        indeterminate: false
        value: levels.smoothValue
    }
}
