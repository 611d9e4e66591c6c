/*
 * Passes one call on to the registration of the shared text editing screen.
 */
#include "features/kit/KitClasses.h"

#include "features/kit/TextEditViewController.h"

void registerKitClasses() {
    TextEditViewController::registerClass();
}
