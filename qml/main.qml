import QtQuick 2.2
import QtQuick.Window 2.1

Window {
    id: morvane
    title: "Morvane"
    visible: true
    color: "black"
    minimumWidth: 800
    minimumHeight: 646
    width: minimumWidth
    height: minimumHeight
}
