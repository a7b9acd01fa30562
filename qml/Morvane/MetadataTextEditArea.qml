import QtQuick 2.2
import "../Definitions"
import "../Widgets" as Widgets

// The tag fields of the tag area and its two states: "less" shows three lines
// of fields, "more" grows the tag area to six lines and dims the rest of the
// main view (greyOutOverlay). Lines 4 to 6 are always there; the clipped area
// hides them until it grows.
Item {
    id: root

    readonly property int topDistance: 1
    property int textFieldHeight: 23
    // Width of every full-width field (the tag area's calculateWidth).
    property int fieldWidth: 0
    property int moreOptionsWidth: 88
    // The item whose height the states set; it provides calculateContainerHeight.
    property Item container: parent

    property alias track: track_field.outText
    property alias artist: artist_field.outText
    property alias release: release_field.outText
    property alias remixer: remixer_field.outText
    property alias mix: mix_field.outText
    property alias producer: producer_field.outText
    property alias label: label_field.outText
    property alias genre: genre_field.outText
    property alias track_no: track_no_field.outText
    property alias track_count: track_count_field.outText
    property alias catalog_no: catalog_no_field.outText
    property alias year: year_field.outText
    property alias isrc: isrc_field.outText

    function toggleState() {
        state = state === "less" ? "more" : "less"
    }

    state: "less"

    // Left column.
    MorvaneTextEdit {
        id: track_field

        objectName: "track_field"
        x: 12
        y: 8
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Track"
    }

    MorvaneTextEdit {
        id: artist_field

        objectName: "artist_field"
        x: 11
        y: track_field.y + track_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Artist"
    }

    MorvaneTextEdit {
        id: release_field

        objectName: "release_field"
        x: 11
        y: artist_field.y + artist_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Release"
    }

    MorvaneTextEdit {
        id: remixer_field

        objectName: "remixer_field"
        reachableByTab: root.state === "more"
        x: 12
        y: release_field.y + release_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Remixer"
    }

    MorvaneTextEdit {
        id: mix_field

        objectName: "mix_field"
        reachableByTab: root.state === "more"
        x: 8
        y: remixer_field.y + remixer_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Mix"
    }

    MorvaneTextEdit {
        id: producer_field

        objectName: "producer_field"
        reachableByTab: root.state === "more"
        x: 8
        y: mix_field.y + mix_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Producer"
    }

    // Right column.
    MorvaneTextEdit {
        id: label_field

        objectName: "label_field"
        x: track_field.x + track_field.width + 8
        y: 8
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Label"
    }

    MorvaneTextEdit {
        id: genre_field

        objectName: "genre_field"
        x: track_field.x + track_field.width + 8
        y: label_field.y + label_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Genre"
    }

    MorvaneTextEdit {
        id: track_no_field

        objectName: "track_no_field"
        x: release_field.x + release_field.width + 8
        y: genre_field.y + genre_field.height + 1
        width: 150
        height: root.textFieldHeight
        textInField: "Track No."
        validator: RegExpValidator { regExp: /[0-9]*/ }
    }

    MorvaneTextEdit {
        id: track_count_field

        objectName: "track_count_field"
        x: track_no_field.x + track_no_field.width
        y: genre_field.y + genre_field.height + 1
        width: 100
        height: root.textFieldHeight
        editFieldMargin: 20
        textInField: "of"
        validator: RegExpValidator { regExp: /[0-9]*/ }
    }

    MorvaneTextEdit {
        id: catalog_no_field

        objectName: "catalog_no_field"
        reachableByTab: root.state === "more"
        x: track_field.x + track_field.width + 8
        y: remixer_field.y + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Catalog Nr."
    }

    MorvaneTextEdit {
        id: year_field

        objectName: "year_field"
        reachableByTab: root.state === "more"
        x: track_field.x + track_field.width + 8
        y: catalog_no_field.y + catalog_no_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "Release Year"
        validator: RegExpValidator { regExp: /[0-9]{0,4}/ }
    }

    MorvaneTextEdit {
        id: isrc_field

        objectName: "isrc_field"
        reachableByTab: root.state === "more"
        x: track_field.x + track_field.width + 8
        y: year_field.y + year_field.height + 1
        width: root.fieldWidth
        height: root.textFieldHeight
        textInField: "ISRC Code"
    }

    Item {
        id: optionsButton

        objectName: "optionsButton"
        anchors.right: parent.right
        y: genre_field.y + genre_field.height + root.textFieldHeight / 3 + 3
        width: root.moreOptionsWidth
        height: root.textFieldHeight

        Text {
            id: optionsLabel

            objectName: "optionsLabel"
            x: 5
            anchors.verticalCenter: parent.verticalCenter
            color: Color.metaDataTextDark
            font.family: "PragmaticaTT"
            font.pixelSize: 11
            text: "More options"
        }

        Widgets.Polyline {
            id: chevron

            objectName: "chevron"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            points: [Qt.point(0, 0), Qt.point(4, 4), Qt.point(8, 0)]
            lineWidth: 1
            color: Color.metaDataTextDark
        }

        MouseArea {
            anchors.fill: parent
            anchors.margins: -2
            onPressed: root.toggleState()
        }
    }

    states: [
        State {
            name: "less"

            PropertyChanges {
                target: optionsLabel
                text: "More options"
            }
            PropertyChanges {
                target: chevron
                rotation: 0
            }
            PropertyChanges {
                target: root.container
                height: root.container.calculateContainerHeight(3)
            }
            PropertyChanges {
                target: greyOutOverlay
                opacity: 0.0
            }
        },
        State {
            name: "more"

            PropertyChanges {
                target: optionsLabel
                text: "Less options"
            }
            PropertyChanges {
                target: chevron
                rotation: 180
            }
            PropertyChanges {
                target: root.container
                height: root.container.calculateContainerHeight(6)
            }
        }
    ]

    transitions: Transition {
        NumberAnimation {
            properties: "height,opacity"
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }
}
