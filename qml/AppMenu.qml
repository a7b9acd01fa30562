import QtQuick 2.2
import QtQuick.Controls 1.2

// The window's menu: Project > Reset (Ctrl+Shift+R). The stock menu bar shows
// where the platform draws menus itself; its shortcut works everywhere.
Item {
    id: appMenu

    MenuBar {
        Menu {
            title: "&Project"

            MenuItem {
                objectName: "resetMenuItem"
                text: "Reset"
                shortcut: "Ctrl+Shift+R"
                onTriggered: resetApp()
            }
        }
    }
}
