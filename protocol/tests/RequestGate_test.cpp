/*
 * Checks how RequestGate holds back repeated requests by kind. The gate is handed a function that
 * posts and calls it only when the kind is free, then recognises the reply by the request itself.
 * A kind becomes free again when its request ends, is dropped or is destroyed, whereas a closed
 * kind stays shut until the gate is reset.
 */
#include "protocol/RequestGate.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a request without sending it; the gate needs only its identity and lifetime.
std::shared_ptr<net::HttpRequest> gateRequest() { return net::HttpRequest::formRequest("https://localhost/x"); }

TEST(RequestGate, OneRequestOfAKindIsOutAtATimeAndAClosedKindNeverGoesAgain) {
    RequestGate gate;
    int posts = 0;
    // Always the latest request made by post, which the test needs to end the second one.
    std::shared_ptr<net::HttpRequest> held;
    auto post = [&] {
        ++posts;
        held = gateRequest();
        return held;
    };
    auto first = gate.send("DravikCash", post);
    ASSERT_TRUE(first);
    EXPECT_TRUE(gate.out("DravikCash"));
    EXPECT_TRUE(gate.anyOut());
    EXPECT_FALSE(gate.send("DravikCash", post)) << "a second tap while the first is out";
    // The refused call never ran the function, so no second request was even built.
    EXPECT_EQ(posts, 1);
    auto code = gate.send("GetMobileMac", [] { return gateRequest(); });
    EXPECT_TRUE(code) << "another kind goes on its own";

    // A reply of another request changes nothing; the request's own ends it.
    auto other = gateRequest();
    EXPECT_FALSE(gate.end(*other));
    EXPECT_TRUE(gate.out("DravikCash"));
    EXPECT_EQ(gate.end(*first), std::optional<std::string>("DravikCash"));
    EXPECT_FALSE(gate.out("DravikCash"));
    ASSERT_TRUE(gate.send("DravikCash", post));
    EXPECT_EQ(posts, 2);

    // Accepted: closed, even once the request has ended.
    gate.close("DravikCash");
    // By now held is the second request, since post has run twice.
    gate.end(*held);
    EXPECT_TRUE(gate.closed("DravikCash"));
    EXPECT_FALSE(gate.send("DravikCash", post));
    EXPECT_EQ(posts, 2);
    gate.reset();
    EXPECT_TRUE(gate.send("DravikCash", post));
}

TEST(RequestGate, ARequestLetGoOrNeverSentLeavesItsKindFree) {
    RequestGate gate;
    // A post that yields no request must not leave the kind marked as out.
    EXPECT_FALSE(gate.send("RequestOrder", [] { return std::shared_ptr<net::HttpRequest>(); }));
    EXPECT_FALSE(gate.out("RequestOrder"));
    {
        // This is the only owner: the kind coming free after the block shows that the gate does
        // not keep the request alive.
        auto request = gate.send("RequestOrder", [] { return gateRequest(); });
        ASSERT_TRUE(request);
        EXPECT_TRUE(gate.out("RequestOrder"));
    }  // the client let it go without a reply
    EXPECT_FALSE(gate.out("RequestOrder"));
    EXPECT_FALSE(gate.anyOut());
    EXPECT_FALSE(gate.send("RequestOrder", RequestGate::Post{}));
}

TEST(RequestGate, ADroppedRequestEndsNothingAndItsKindGoesAgain) {
    RequestGate gate;
    auto first = gate.send("QmCommodityOrderQuery", [] { return gateRequest(); });
    ASSERT_TRUE(first);
    gate.drop("QmCommodityOrderQuery");
    EXPECT_FALSE(gate.out("QmCommodityOrderQuery"));
    auto second = gate.send("QmCommodityOrderQuery", [] { return gateRequest(); });
    ASSERT_TRUE(second);
    // Both requests are of the same kind, so a match by kind alone would let this late reply end
    // the second one.
    EXPECT_FALSE(gate.end(*first)) << "the dropped request's late reply";
    EXPECT_TRUE(gate.out("QmCommodityOrderQuery"));
    EXPECT_EQ(gate.end(*second), std::optional<std::string>("QmCommodityOrderQuery"));
    gate.drop("GetBankBranch");  // a kind that is not out: nothing changes
    EXPECT_FALSE(gate.anyOut());
}

}  // namespace
