#include "features/travel/TravelClasses.h"

void registerTravelClasses() {}
