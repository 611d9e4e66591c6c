#include "features/life/LifeClasses.h"

void registerLifeClasses() {}
