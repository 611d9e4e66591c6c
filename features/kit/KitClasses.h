#pragma once
// The screens the feature areas share, defined by class name (fnd::Registry) so that their buttons reach them.
// The application's one module list and the module's tests call this once.
void registerKitClasses();
