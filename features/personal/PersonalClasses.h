#pragma once
// The screens of the personal centre, the More tab and QR payments, defined by class and layout name (fnd::Registry,
// ui::LayoutRegistry) so that the home menu and other modules open them by name. The application's one module list
// and the module's tests call this once.
void registerPersonalClasses();
