pragma Singleton
import QtQuick 2.2

// Placeholder until this singleton is built.
QtObject {}
