#pragma once
// The application shell's screens and views, defined by class and layout name (fnd::Registry,
// ui::LayoutRegistry) so that menus and other modules open them by name. The application and the module's
// tests call this once.
void registerAppClasses();
