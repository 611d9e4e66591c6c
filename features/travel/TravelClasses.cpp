#include "features/travel/TravelClasses.h"

#include "features/travel/PlaneViewController/AirListViewController.h"
#include "features/travel/PlaneViewController/AirportViewController.h"
#include "features/travel/PlaneViewController/PassengerViewController/PassengerViewController.h"
#include "features/travel/PlaneViewController/PlaneDetailViewController.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderDetailViewController.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderListViewController.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderViewController.h"
#include "features/travel/PlaneViewController/PlaneViewController.h"
#include "features/travel/train/TrainChooserViewController.h"
#include "features/travel/train/TrainCityHistoryViewController.h"
#include "features/travel/train/TrainNumberListViewController.h"
#include "features/travel/train/TrainOrderHistoryViewController.h"
#include "features/travel/train/TrainOrderViewController.h"
#include "features/travel/train/TrainPassengerAddViewController.h"
#include "features/travel/train/TrainPassengerViewController.h"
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
    // The order road: the order form, the passenger book and its editor, the order history.
    TrainOrderViewController::registerClass();
    TrainPassengerViewController::registerClass();
    TrainPassengerAddViewController::registerClass();
    TrainOrderHistoryViewController::registerClass();
    // Plane tickets: the search form and its airport picker, the flight list, the order form with the
    // passenger list (sharing the book and the editor), the order history.
    PlaneViewController::registerClass();
    AirportViewController::registerClass();
    AirListViewController::registerClass();
    PlaneDetailViewController::registerClass();
    PassengerViewController::registerClass();
    PlaneOrderViewController::registerClass();
    PlaneOrderListViewController::registerClass();
    PlaneOrderDetailViewController::registerClass();
}
