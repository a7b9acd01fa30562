import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Widgets" as Widgets

Rectangle {
    id: root

    width: 400
    height: 100
    color: "black"

    // The interface's meters span their parent's width.
    Component {
        id: meterComponent

        Item {
            property alias meter: meter

            y: 40
            width: 300
            height: 6

            Widgets.LevelMeter {
                id: meter

                width: parent.width
            }
        }
    }

    Component {
        id: loudAtStartComponent

        Item {
            property alias meter: meter

            width: 300
            height: 6

            Widgets.LevelMeter {
                id: meter

                width: parent.width
                isOutputMeter: true
                peak: 0.9
            }
        }
    }

    TestCase {
        name: "LevelMeter"
        when: windowShown

        function createMeter(properties) {
            var holder = createTemporaryObject(meterComponent, root)
            verify(holder !== null)
            for (var name in properties)
                holder.meter[name] = properties[name]
            return holder.meter
        }

        function part(meter, name) {
            var found = findChild(meter, name)
            verify(found !== null, "no " + name)
            return found
        }

        // Borders at 0.584 × 300 = 175.2 and 0.666 × 300 = 199.8.
        function test_zones_data() {
            return [
                { tag: "peak 0.7", peak: 0.7, offset: 210, green: 175.2, yellow: 24.6, red: 10.2 },
                { tag: "peak 0.5", peak: 0.5, offset: 150, green: 150, yellow: 0, red: 0 },
                { tag: "peak 0.6", peak: 0.6, offset: 180, green: 175.2, yellow: 4.8, red: 0 },
                { tag: "peak 1", peak: 1, offset: 300, green: 175.2, yellow: 24.6, red: 100.2 },
                { tag: "above 1 is clamped", peak: 1.5, offset: 300, green: 175.2, yellow: 24.6, red: 100.2 },
                { tag: "below 0 is clamped", peak: -0.2, offset: 0, green: 0, yellow: 0, red: 0 },
                { tag: "half a pixel rounds up", peak: 100.5 / 300, offset: 101, green: 101, yellow: 0, red: 0 }
            ]
        }

        function test_zones(data) {
            var meter = createMeter({ peak: data.peak })
            compare(meter.peakOffset, data.offset)
            fuzzyCompare(part(meter, "greenZone").width, data.green, 1e-6)
            fuzzyCompare(part(meter, "yellowZone").x, 175.2, 1e-6)
            fuzzyCompare(part(meter, "yellowZone").width, data.yellow, 1e-6)
            fuzzyCompare(part(meter, "redZone").x, 199.8, 1e-6)
            fuzzyCompare(part(meter, "redZone").width, data.red, 1e-6)
            compare(part(meter, "greenZone").height, 4)
            compare(part(meter, "greenZone").y, 1)
        }

        function test_rmsMark_data() {
            return [
                { tag: "silent: no mark", rms: 0, x: 0, shown: false, color: Color.rmsGreen },
                { tag: "green", rms: 0.5, x: 150, shown: true, color: Color.rmsGreen },
                { tag: "green at the border", rms: 0.584, x: 175, shown: true, color: Color.rmsGreen },
                { tag: "yellow", rms: 0.6, x: 180, shown: true, color: Color.rmsYellow },
                { tag: "yellow within a pixel of 0 dB", rms: 0.668, x: 200, shown: true, color: Color.rmsYellow },
                { tag: "red", rms: 0.67, x: 201, shown: true, color: Color.rmsRed },
                { tag: "red at the top", rms: 1.2, x: 300, shown: true, color: Color.rmsRed }
            ]
        }

        function test_rmsMark(data) {
            var meter = createMeter({ rms: data.rms })
            var mark = part(meter, "rmsMark")
            compare(mark.visible, data.shown)
            compare(mark.x, data.x)
            compare(mark.width, 2)
            if (data.shown)
                verify(Qt.colorEqual(mark.color, data.color), "colour " + mark.color)
        }

        // The red part grows leftwards from the end of the grey bar by
        // minusPeak × two thirds of the width.
        function test_gainReduction_data() {
            return [
                { tag: "none", minusPeak: 0, red: 0 },
                { tag: "half", minusPeak: 0.5, red: 100 },
                { tag: "full", minusPeak: 1, red: 200 }
            ]
        }

        function test_gainReduction(data) {
            var meter = createMeter({ isGrMeter: true, peak: 2 / 3, minusPeak: data.minusPeak, levelWarning: true })
            var grey = part(meter, "gainBar")
            var red = part(meter, "gainReductionBar")
            verify(grey.visible)
            fuzzyCompare(grey.width, 200, 1e-9)
            fuzzyCompare(red.width, data.red, 1e-9)
            fuzzyCompare(red.x + red.width, grey.width, 1e-9)
            verify(!part(meter, "levelBars").visible)
            verify(!part(meter, "clipField").visible)
        }

        function test_levelModeHidesTheGainBars() {
            var meter = createMeter({ peak: 0.5 })
            verify(!part(meter, "gainBar").visible)
            verify(part(meter, "levelBars").visible)
        }

        function test_clipLatch() {
            var meter = createMeter({ isOutputMeter: true, peak: 0.6 })
            var clip = part(meter, "clipField")
            verify(!meter.levelWarning)
            // Just under 0 dB (199 of 199.8 pixels) does not latch; 200 does.
            meter.peak = 199 / 300
            verify(!meter.levelWarning)
            meter.peak = 200 / 300
            verify(meter.levelWarning)
            verify(clip.visible)
            fuzzyCompare(clip.x, 199.8, 1e-6)
            fuzzyCompare(clip.width, 100.2, 1e-6)
            meter.peak = 0.3
            verify(meter.levelWarning)
            mouseClick(meter, 20, 3)
            verify(!meter.levelWarning)
            verify(!clip.visible)
            meter.peak = 0.8
            verify(meter.levelWarning)
            // The owning panel clears it by assignment.
            meter.levelWarning = false
            meter.peak = 0.4
            verify(!meter.levelWarning)
        }

        // A level that is already over 0 dB while the meter is made does not
        // leave the latch set.
        function test_completedMeterStartsUnlatched() {
            var holder = createTemporaryObject(loudAtStartComponent, root)
            compare(holder.meter.peakOffset, 270)
            verify(!holder.meter.levelWarning)
            holder.meter.peak = 0.95
            verify(holder.meter.levelWarning)
        }

        function test_onlyOutputMetersLatch() {
            var meter = createMeter({ peak: 0.9 })
            verify(!meter.levelWarning)
            verify(!part(meter, "clipField").visible)
        }
    }
}
