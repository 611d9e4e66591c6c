#pragma once
// The back end's word on a payment that came to no verdict, when no screen of this run asks for it: the order
// the session's user left unsettled (ModelQmOrder keeps it across a restart and a logout) is asked about
// ("EnquiryOrder") as soon as that user logs in, and again whenever a new order is tried meanwhile, which
// waits. The back end's state settles it: the person is told once what became of that order
// (ModelQmOrder::kEarlierPaid or kEarlierNotPaid), and a new order that waited goes on once that is read.
// Without the back end's word the outcome stays unknown and a waiting order is refused
// (ModelQmOrder::kOutcomeUnknown). Main thread only.
#include <memory>
#include <string>

#include "app/road/Request.h"
#include "platform/foundation/Object.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/RequestGate.h"

class OrderEnquiry : public fnd::Object {
public:
    static std::shared_ptr<OrderEnquiry> shared();

    // A user has logged in: the order that user left unsettled, if any, is asked about now, and holds that
    // user's new orders until the back end settles it.
    static void userLoggedIn();

    // The one alert that tells what became of an earlier order whose screen is gone (paid or not); a new
    // order that waited for it goes on once it is read.
    static void tellSettled(bool paid);
    // A one-button alert about an earlier order the back end settled; a new order that waited for it goes on
    // once it is read.
    static void tellThenGoOn(const std::string& title, const std::string& message);

private:
    void ask(const ModelQmOrder::Unsettled& order);
    void answered(const ModelQmOrder::Unsettled& order, const road::Reply& reply);

    RequestGate gate_;
};
