#pragma once
// The reader module's screens, defined by class name so that the facade opens them by name. The
// application and the module's tests call this once.
void registerReaderManagerClasses();

// Enters the audio-jack reader adapters (Corva types 1 to 3, Poseey type 5, ZENTA types 4 and 6) in the
// facade's type table.
void installAudioReaderAdapters();

// Enters the Bluetooth reader adapters in the facade's type table.
void installBluetoothReaderAdapters();
