#include "features/travel/TravelClasses.h"

#include "features/travel/train/TrainChooserViewController.h"
#include "features/travel/train/TrainCityHistoryViewController.h"
#include "features/travel/train/TrainNumberListViewController.h"
#include "features/travel/train/TrainStationListViewController.h"
#include "features/travel/train/TrainViewController.h"

void registerTravelClasses() {
    // Train tickets: the two search forms, their pickers and choosers, the train list.
    TrainViewController::registerClass();
    TrainSearchViewController::registerClass();
    TrainStationListViewController::registerClass();
    TrainCityHistoryViewController::registerClass();
    TrainTypeViewController::registerClass();
    TrainOutTimeViewController::registerClass();
    TrainNumberListViewController::registerClass();
}
