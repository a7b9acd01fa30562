import QtQuick 2.2

// The strip along the bottom edge that the export button sits on; it draws nothing.
Rectangle {
    color: "transparent"
}
