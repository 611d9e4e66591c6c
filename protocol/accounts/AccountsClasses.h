#pragma once
// The account screens (About, user information), defined by class and layout name so that menus and the
// More tab open them by name. The application and the module's tests call this once.
void registerAccountsClasses();
