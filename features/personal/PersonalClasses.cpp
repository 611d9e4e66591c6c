#include "features/personal/PersonalClasses.h"

void registerPersonalClasses() {}
