import QtQuick 2.2
import "../Definitions"

// The track's tags and cover art below the header. trackMetadata is the one
// record the export reads; its members alias the fields and the cover image,
// so nothing is copied and nothing is saved.
Rectangle {
    id: root

    property int textFieldHeight: 23
    property color contentColor: Color.dividerLineColor
    property alias metadataTextEditArea: metadataTextEditArea
    readonly property int imageDropAreaSize: 90
    readonly property int moreOptionsWidth: 88
    // Height of the collapsed area less its bottom margin; the main view places
    // the stem area by it.
    readonly property int defaultHeight: calculateContainerHeight(3) - appMargins
    readonly property alias trackMetadata: metadata

    function calculateContainerHeight(numTextLines) {
        return numTextLines * (textFieldHeight + metadataTextEditArea.topDistance) + 2 * appMargins
    }

    function calculateWidth(parentWidth, numberOfElements, albumWidth, margin) {
        return Math.floor((parentWidth - albumWidth - margin / 2 * (numberOfElements - 1))
                          / (numberOfElements - 1))
    }

    function reset() {
        var members = ["coverArtPath", "track", "artist", "release", "remixer", "mix", "producer",
                       "label", "genre", "track_no", "track_count", "catalog_no", "year", "isrc"]
        for (var i = 0; i < members.length; ++i)
            metadata[members[i]] = ""
        metadataTextEditArea.state = "less"
    }

    height: calculateContainerHeight(3)
    color: Color.mainBgColor
    clip: true

    Item {
        id: metadata

        property alias coverArtPath: album.coverartPath
        property alias track: metadataTextEditArea.track
        property alias artist: metadataTextEditArea.artist
        property alias release: metadataTextEditArea.release
        property alias remixer: metadataTextEditArea.remixer
        property alias mix: metadataTextEditArea.mix
        property alias producer: metadataTextEditArea.producer
        property alias label: metadataTextEditArea.label
        property alias genre: metadataTextEditArea.genre
        property alias track_no: metadataTextEditArea.track_no
        property alias track_count: metadataTextEditArea.track_count
        property alias catalog_no: metadataTextEditArea.catalog_no
        property alias year: metadataTextEditArea.year
        property alias isrc: metadataTextEditArea.isrc
    }

    ImageDropArea {
        id: album

        objectName: "album"
        width: root.imageDropAreaSize
        height: root.imageDropAreaSize
    }

    MetadataTextEditArea {
        id: metadataTextEditArea

        objectName: "metadataTextEditArea"
        x: album.width
        y: 1
        width: root.width - album.width
        height: root.height - appMargins - 5
        clip: true
        textFieldHeight: root.textFieldHeight
        moreOptionsWidth: root.moreOptionsWidth
        fieldWidth: root.calculateWidth(width, 3, album.width, appMargins)
    }

    Item {
        id: dividers

        x: album.width + appMargins
        y: appMargins / 2
        width: root.width - x
        height: metadataTextEditArea.height - 10
        clip: true

        Column {
            width: parent.width
            spacing: 23

            Repeater {
                model: 7

                Rectangle {
                    // The fourth line stops short of the options button.
                    width: index === 3 ? dividers.width - root.moreOptionsWidth : dividers.width
                    height: 1
                    color: Color.dividerLineColor
                }
            }
        }
    }
}
