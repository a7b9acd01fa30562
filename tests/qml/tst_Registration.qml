import QtQuick 2.2
import QtTest 1.0
import morvane 1.0

TestCase {
    name: "Registration"

    Component { id: settingsComponent; Settings {} }
    Component { id: fileUtilsComponent; FileUtils {} }

    function test_settings() {
        var settings = createTemporaryObject(settingsComponent, this)
        verify(settings !== null)
        compare(settings.version, "1.0.0")
        compare(settings.buildNumber, "5")
    }

    function test_fileUtils() {
        var utils = createTemporaryObject(fileUtilsComponent, this)
        verify(utils !== null)
        verify(!utils.urlExists("/"))
        verify(utils.urlExists("file:///"))
    }
}
