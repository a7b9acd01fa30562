#pragma once
// The three application typefaces, compiled into the resources.

// Adds each resource font whose family the font database does not already have.
// Call on the GUI thread after the QGuiApplication exists.
void registerApplicationFonts();
