#pragma once
// The reader module's screens, defined by class name so that the facade opens them by name. The
// application and the module's tests call this once.
void registerReaderManagerClasses();
