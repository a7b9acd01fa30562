pragma Singleton
import QtQuick 2.2

// Extensions the file dialogs and drops accept, lower case and without the dot.
QtObject {
    readonly property var coverArtFileExtensions: ['png', 'jpg', 'jpeg', 'jif', 'jfi', 'jfif', 'jpe']
    readonly property var audioFileExtensions: ['wav', 'wave', 'aif', 'aiff', 'mp4', 'm4a']

    // " *.wav *.wave ...": each pattern with its leading blank, as the dialogs wrap it.
    function audioFileFilter() {
        return patterns(audioFileExtensions)
    }

    function coverArtFilter() {
        return patterns(coverArtFileExtensions)
    }

    // Whether the text after the last "." is a cover-art extension, in any letter case.
    function hasCoverArtExtension(fileUrl) {
        var pieces = String(fileUrl).split(".")
        return coverArtFileExtensions.indexOf(pieces[pieces.length - 1].toLowerCase()) !== -1
    }

    function patterns(extensions) {
        var text = ""
        for (var i = 0; i < extensions.length; ++i)
            text += " *." + extensions[i]
        return text
    }
}
