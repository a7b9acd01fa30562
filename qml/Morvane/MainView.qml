import QtQuick 2.2

// Placeholder until this component is built.
Item {}
