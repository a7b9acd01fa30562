import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Scripts/filehandling.js" as FileHandling

TestCase {
    name: "FileHandling"

    // One row per kind of name the dialogs and drops hand over. `path` is what
    // fromUri gives, `stem` is removeExtension of that path, `stripped` is
    // stripFilePrefix of the URL text itself (no decoding).
    function test_paths_data() {
        return [
            { tag: "spaces and #", uri: "file:///home/u/My%20Music/Track%20%231.wav",
              path: "/home/u/My Music/Track #1.wav", name: "Track #1.wav", folder: "/home/u/My Music",
              stem: "/home/u/My Music/Track #1", stripped: "/home/u/My%20Music/Track%20%231.wav",
              quoted: "\"/home/u/My Music/Track #1.wav\"" },
            { tag: "escaped %", uri: "file:///x/100%25%20dry.wav",
              path: "/x/100% dry.wav", name: "100% dry.wav", folder: "/x",
              stem: "/x/100% dry", stripped: "/x/100%25%20dry.wav", quoted: "\"/x/100% dry.wav\"" },
            { tag: "bare % from a drop", uri: "file:///x/100% dry.wav",
              path: "/x/100% dry.wav", name: "100% dry.wav", folder: "/x",
              stem: "/x/100% dry", stripped: "/x/100% dry.wav", quoted: "\"/x/100% dry.wav\"" },
            { tag: "quotes", uri: "file:///x/Say%20%22Hi%22%20it's.aif",
              path: "/x/Say \"Hi\" it's.aif", name: "Say \"Hi\" it's.aif", folder: "/x",
              stem: "/x/Say \"Hi\" it's", stripped: "/x/Say%20%22Hi%22%20it's.aif",
              quoted: "\"/x/Say \"Hi\" it's.aif\"" },
            { tag: "non-ASCII escaped", uri: "file:///home/u/M%C3%BCsik/%E9%9F%B3.m4a",
              path: "/home/u/M\u00fcsik/\u97f3.m4a", name: "\u97f3.m4a", folder: "/home/u/M\u00fcsik",
              stem: "/home/u/M\u00fcsik/\u97f3", stripped: "/home/u/M%C3%BCsik/%E9%9F%B3.m4a",
              quoted: "\"/home/u/M\u00fcsik/\u97f3.m4a\"" },
            { tag: "non-ASCII unescaped", uri: "file:///home/u/\u00c9t\u00e9/Ba\u00df.wav",
              path: "/home/u/\u00c9t\u00e9/Ba\u00df.wav", name: "Ba\u00df.wav", folder: "/home/u/\u00c9t\u00e9",
              stem: "/home/u/\u00c9t\u00e9/Ba\u00df", stripped: "/home/u/\u00c9t\u00e9/Ba\u00df.wav",
              quoted: "\"/home/u/\u00c9t\u00e9/Ba\u00df.wav\"" },
            { tag: "folder with a dot, no extension", uri: "file:///home/u/my.folder/track",
              path: "/home/u/my.folder/track", name: "track", folder: "/home/u/my.folder",
              stem: "/home/u/my.folder/track", stripped: "/home/u/my.folder/track",
              quoted: "\"/home/u/my.folder/track\"" },
            { tag: "no extension", uri: "file:///home/u/track",
              path: "/home/u/track", name: "track", folder: "/home/u",
              stem: "/home/u/track", stripped: "/home/u/track", quoted: "\"/home/u/track\"" },
            { tag: ".stem.mp4", uri: "file:///home/u/out.stem.mp4",
              path: "/home/u/out.stem.mp4", name: "out.stem.mp4", folder: "/home/u",
              stem: "/home/u/out", stripped: "/home/u/out.stem.mp4", quoted: "\"/home/u/out.stem.mp4\"" },
            { tag: "plain .mp4", uri: "file:///home/u/mix.mp4",
              path: "/home/u/mix.mp4", name: "mix.mp4", folder: "/home/u",
              stem: "/home/u/mix", stripped: "/home/u/mix.mp4", quoted: "\"/home/u/mix.mp4\"" },
            { tag: "file at the root", uri: "file:///a.wav",
              path: "/a.wav", name: "a.wav", folder: "",
              stem: "/a", stripped: "/a.wav", quoted: "\"/a.wav\"" },
            { tag: "upper-case scheme", uri: "FILE:///home/u/a.wav",
              path: "/home/u/a.wav", name: "a.wav", folder: "/home/u",
              stem: "/home/u/a", stripped: "/home/u/a.wav", quoted: "\"/home/u/a.wav\"" },
            { tag: "host name", uri: "file://host/share/a.wav",
              path: "//host/share/a.wav", name: "a.wav", folder: "//host/share",
              stem: "//host/share/a", stripped: "/host/share/a.wav", quoted: "\"//host/share/a.wav\"" },
            { tag: "plain path, not decoded", uri: "/home/u/a%20b.wav",
              path: "/home/u/a%20b.wav", name: "a%20b.wav", folder: "/home/u",
              stem: "/home/u/a%20b", stripped: "/home/u/a%20b.wav", quoted: "\"/home/u/a%20b.wav\"" },
            { tag: "other scheme", uri: "http://host/a%20b.wav",
              path: "http://host/a%20b.wav", name: "a%20b.wav", folder: "http://host",
              stem: "http://host/a%20b", stripped: "http://host/a%20b.wav", quoted: "\"http://host/a%20b.wav\"" },
            { tag: "bare name", uri: "track.wav",
              path: "track.wav", name: "track.wav", folder: "",
              stem: "track", stripped: "track.wav", quoted: "\"track.wav\"" },
            { tag: "empty", uri: "",
              path: "", name: "", folder: "", stem: "", stripped: "", quoted: "\"\"" }
        ]
    }

    function test_paths(data) {
        compare(FileHandling.fromUri(data.uri), data.path, "fromUri")
        compare(FileHandling.filenameFromUri(data.uri), data.name, "filenameFromUri")
        compare(FileHandling.folderFromUri(data.uri), data.folder, "folderFromUri")
        compare(FileHandling.filename(data.path), data.name, "filename")
        compare(FileHandling.folder(data.path), data.folder, "folder")
        compare(FileHandling.removeExtension(data.path), data.stem, "removeExtension")
        compare(FileHandling.stripFilePrefix(data.uri), data.stripped, "stripFilePrefix")
        compare(FileHandling.quote(data.path), data.quoted, "quote")
    }

    // The export dialog takes the extension off the chosen URL itself.
    function test_removeExtensionKeepsTheUrlForm() {
        compare(FileHandling.removeExtension("file:///home/u/out.stem.mp4"), "file:///home/u/out")
        compare(FileHandling.removeExtension("file:///home/u/My%20Mix.wav"), "file:///home/u/My%20Mix")
        compare(FileHandling.removeExtension("file:///home/u/my.folder/track"), "file:///home/u/my.folder/track")
    }

    function test_endsWith_data() {
        return [
            { tag: "suffix", text: "a.stem.mp4", suffix: ".stem.mp4", expected: true },
            { tag: "whole text", text: ".mp4", suffix: ".mp4", expected: true },
            { tag: "empty suffix", text: "a", suffix: "", expected: true },
            { tag: "inside only", text: "a.mp4.wav", suffix: ".mp4", expected: false },
            { tag: "longer than text", text: "mp4", suffix: ".mp4", expected: false },
            { tag: "case differs", text: "a.MP4", suffix: ".mp4", expected: false }
        ]
    }

    function test_endsWith(data) {
        compare(FileHandling.endsWith(data.text, data.suffix), data.expected)
    }

    function test_fullyLoaded_data() {
        return [
            { tag: "all five", paths: ["a", "b", "c", "d", "m"], expected: true },
            { tag: "one empty", paths: ["a", "b", "", "d", "m"], expected: false },
            { tag: "master empty", paths: ["a", "b", "c", "d", ""], expected: false },
            { tag: "no entries", paths: [], expected: true }
        ]
    }

    function test_fullyLoaded(data) {
        compare(FileHandling.fullyLoaded(data.paths), data.expected)
    }

    function test_stemExtension() {
        compare(FileHandling.stemExtension("/home/u/a.wav"), ".stem.mp4")
    }

    // The components import the library by a relative path inside the
    // resources; the FileUtils it makes must work from there as well.
    function test_fromUriInsideTheResourceTree() {
        var probe = Qt.createQmlObject(
                    "import QtQuick 2.2; import \"../Scripts/filehandling.js\" as FileHandling; "
                    + "QtObject { property string name: FileHandling.filenameFromUri("
                    + "\"file:///home/u/My%20Music/Track%20%231.wav\") }",
                    this, "qrc:/qml/Widgets/PathProbe.qml")
        compare(probe.name, "Track #1.wav")
        probe.destroy()
    }
}
