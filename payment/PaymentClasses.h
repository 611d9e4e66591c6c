#pragma once
// The payment module's screens, defined by class and layout name (fnd::Registry, ui::LayoutRegistry) so
// that other modules open them by name. The application and the module's tests call this once.
void registerPaymentClasses();
