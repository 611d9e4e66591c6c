#include "features/mall/MallClasses.h"

void registerMallClasses() {}
