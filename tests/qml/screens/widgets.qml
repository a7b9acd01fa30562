import QtQuick 2.2
import QtQuick.Controls.Styles 1.2
import "qrc:/qml/Definitions"
import "qrc:/qml/Widgets" as Widgets

// Every control of Widgets/ on the interface's dark background: shot 0 at
// rest, shot 1 with changed values and states, shot 2 the same enlarged 3x.
Rectangle {
    id: scene

    property int shotCount: 3
    property int shotDelay: 400
    property bool alternate: false
    property real zoom: 1

    // Values are assigned: a knob or fader takes its default when completed,
    // which would end a binding of its value.
    function prepareShot(i) {
        alternate = i > 0
        zoom = i === 2 ? 3 : 1
        inputKnob.value = alternate ? -3.5 : 0
        dryWetKnob.value = alternate ? 100 : 50
        ratioKnob.value = alternate ? 1.5 : 3
        attackKnob.value = alternate ? 0.03 : 0.003
        thresholdSlider.value = alternate ? -20 : 0
        transportBar.value = alternate ? 0.6 : 0.25
        return ["rest", "changed", "zoomed"][i]
    }

    width: content.width * zoom
    height: content.height * zoom
    color: Color.mainBgColor

    Rectangle {
        id: content

        width: 640
        height: 330
        color: Color.innerAreaBgColor
        scale: scene.zoom
        transformOrigin: Item.TopLeft

        Row {
            x: 20
            y: 14
            spacing: 40

            Widgets.Knob {
                id: inputKnob

                range: [-12, 12]
                unit: "dB"
                defaultValue: 0
                label: "Input"
            }

            Widgets.Knob {
                id: dryWetKnob

                width: 30
                range: [0, 100]
                unit: "%"
                valueArcLineWidth: 4
                labelVerticalOffset: 29
                defaultValue: 50
                label: "Dry/Wet"
            }

            Widgets.Knob {
                id: ratioKnob

                range: [1.5, 10]
                discreteValues: [1.5, 2, 3, 4, 5, 10]
                defaultValue: 3
                label: "Ratio"
            }

            Widgets.Knob {
                id: attackKnob

                range: [0.0001, 0.03]
                unit: "sec"
                fractionalDigits: 4
                defaultValue: 0.003
                label: "Attack"
            }

            Widgets.Cross {
                width: 16
                height: 16
                thickness: 2
                color: Color.mediumGray
            }

            Widgets.Polyline {
                y: 8
                points: [Qt.point(0, 0), Qt.point(4, 4), Qt.point(8, 0)]
                color: Color.metaDataTextDark
            }

            Widgets.Line {
                width: 1
                height: 40
                dotSize: 1
                spaceSize: 2
                color: Color.transparentWhite055
            }

            Widgets.Line {
                width: 60
                height: 1
                dotSize: 1
                spaceSize: 2
                color: Color.transparentWhite03
            }
        }

        Column {
            x: 20
            y: 80
            width: 300
            spacing: 8

            Widgets.LevelMeter {
                width: parent.width
                peak: scene.alternate ? 0.9 : 0.5
                rms: scene.alternate ? 0.62 : 0.4
            }

            Widgets.Slider {
                id: thresholdSlider

                width: parent.width - Math.floor(parent.width / 3) - 1
                range: [-40, 0]
                unit: "dB"
                defaultValue: 0
            }

            Widgets.LevelMeter {
                width: parent.width
                isGrMeter: true
                peak: 2 / 3
                minusPeak: scene.alternate ? 0.5 : 0.1
            }

            Widgets.LevelMeter {
                width: parent.width
                isOutputMeter: true
                peak: scene.alternate ? 0.7 : 0.6
                rms: scene.alternate ? 0.68 : 0.55
            }

            Widgets.LevelMeter {
                width: parent.width
                height: 10
                progressBarHeight: 8
                peak: 1
                rms: 0.3
            }
        }

        Column {
            x: 360
            y: 80
            spacing: 14

            Row {
                spacing: 16

                Widgets.ToggleButton {
                    width: 10
                    height: 22
                    value: !scene.alternate
                    grooveColor: Color.stemAreaButtonBgColor
                    handleColor: Qt.rgba(0.7, 0.7, 0.7, 1)
                }

                Widgets.ToggleButton {
                    y: 6
                    width: 22
                    height: 10
                    value: scene.alternate
                    grooveColor: Color.stemAreaButtonBgColor
                    handleColor: Qt.rgba(0.7, 0.7, 0.7, 1)
                }

                Widgets.ToggleButton {
                    width: 10
                    height: 22
                }

                Widgets.PlayButton {
                    width: 24
                    height: 24
                    isPlaying: scene.alternate
                }

                Widgets.PlayButton {
                    width: 24
                    height: 24
                    isPlaying: !scene.alternate
                }
            }

            Widgets.SmoothProgressBar {
                width: 255
                height: 4
                value: scene.alternate ? 7 : 2
                maximumValue: 10
                running: false
                style: ProgressBarStyle {
                    background: Item {
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 2
                            color: "black"
                        }
                    }
                    progress: Rectangle { color: Color.mediumGray }
                }
            }

            Widgets.SmoothProgressBar {
                width: 255
                value: 3
                maximumValue: 10
                running: false
            }
        }

        Rectangle {
            x: 20
            y: 200
            width: 600
            height: 112
            color: Color.areaBgColor
            radius: 3

            Widgets.TransportBar {
                id: transportBar

                x: 8
                y: 4
                width: parent.width - 16
                height: 20
            }

            Widgets.StrokedRectangle {
                x: 8
                y: 30
                width: parent.width - 16
                height: 40
                radius: 3
                color: Color.palette_i(0).inactiveColor
                strokeColor: Color.palette_i(0).mainColor
                showStrokes: !scene.alternate
            }

            Widgets.StrokedRectangle {
                x: 8
                y: 74
                width: 300
                height: 34
                radius: 3
                color: Color.palette_i(8).inactiveColor
                strokeColor: Color.palette_i(8).mainColor
            }
        }
    }
}
