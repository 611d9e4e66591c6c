#pragma once
// The account screens (login, password recovery, About, user information, agreement, notice row and the
// stand-ins of the screens built elsewhere), defined by class and layout name so that the application
// delegate, menus and the More tab open them by name. The application and the module's tests call this once.
void registerAccountsClasses();
