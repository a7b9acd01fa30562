import QtQuick 2.2

SingleButtonDialog {
    icon.image.source: "../../images/success.svg"
    button.text: "OK"
}
