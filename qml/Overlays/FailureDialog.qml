import QtQuick 2.2

SingleButtonDialog {
    icon.image.source: "../../images/failure.svg"
    button.text: "CLOSE"
}
