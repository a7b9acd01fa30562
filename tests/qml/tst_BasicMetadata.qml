import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Scripts/filehandling.js" as FileHandling

// The tags file is built as text: whatever a tag holds, it must come out as
// valid JSON that reads back as the tag, in the fixed member order.
TestCase {
    id: testCase

    readonly property var keys: ["track", "artist", "release", "remixer", "mix", "producer", "label", "genre",
                                 "track_no", "track_count", "catalog_no", "year", "isrc", "cover"]

    function tags(value) {
        var record = { coverArtPath: value }
        for (var i = 0; i < keys.length - 1; ++i)
            record[keys[i]] = value
        return record
    }

    function test_allEmpty() {
        compare(FileHandling.basicMetadataJson(tags("")),
                "{" + keys.map(function (k) {
                    return "\"" + k + "\":\"\""
                }).join(", ") + "}")
    }

    function test_anyTagReadsBack_data() {
        var controls = ""
        for (var c = 0; c < 0x20; ++c)
            controls += String.fromCharCode(c)
        return [
            { tag: "quote and backslash", value: "Say \"Hi\" \\ back\\slash" },
            { tag: "tab, line and carriage return", value: "a\tb\nc\rd" },
            { tag: "every control character", value: controls + "\u007f" },
            { tag: "non-ASCII and emoji", value: "Vøx Ünïcode ☃ 😀" },
            { tag: "line and paragraph separators", value: "x\u2028y\u2029z" },
            { tag: "lone surrogate", value: "broken \ud800 half" },
            { tag: "file URL", value: "file:///tmp/Cover #1 50%.png" }
        ]
    }

    function test_anyTagReadsBack(data) {
        var text = FileHandling.basicMetadataJson(tags(data.value))
        verify(text.indexOf("\n") === -1, "a line break in the file")
        var parsed = JSON.parse(text)
        compare(Object.keys(parsed), keys)
        for (var i = 0; i < keys.length; ++i)
            compare(parsed[keys[i]], data.value, keys[i])
    }

    // Raw control characters would make the file invalid JSON; the escapes
    // are the short ones where JSON has them.
    function test_escapes_data() {
        return [
            { tag: "quote", value: "\"", json: "\\\"" },
            { tag: "backslash", value: "\\", json: "\\\\" },
            { tag: "tab", value: "\t", json: "\\t" },
            { tag: "line feed", value: "\n", json: "\\n" },
            { tag: "backspace", value: "\b", json: "\\b" },
            { tag: "form feed", value: "\f", json: "\\f" },
            { tag: "carriage return", value: "\r", json: "\\r" },
            { tag: "unit separator", value: "\u001f", json: "\\u001f" },
            { tag: "solidus stays", value: "/", json: "/" },
            // UTF-8 cannot carry half a surrogate pair; a whole pair is one letter.
            { tag: "lone high surrogate", value: "\ud800x", json: "\\ud800x" },
            { tag: "lone low surrogate", value: "\udc00", json: "\\udc00" },
            { tag: "surrogate pair stays", value: "\ud83d\ude00", json: "\ud83d\ude00" }
        ]
    }

    function test_escapes(data) {
        compare(FileHandling.jsonString(data.value), "\"" + data.json + "\"")
    }

    name: "BasicMetadata"
}
