#pragma once
// The web screens and the hybrid container's plug-ins, defined by class name (fnd::Registry) so that menus,
// pages and the container open them by name. The application and the module's tests call this once.
void registerWebClasses();
