#pragma once
// Makes the compiled QML types known as the module "morvane" 1.0.
// Call once on the GUI thread, before any QML engine exists.
void registerQmlTypes();
