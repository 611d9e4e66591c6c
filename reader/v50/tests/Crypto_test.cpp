#include <gtest/gtest.h>

#include "reader/v50/Crypto.h"

namespace v50 {
namespace {

TEST(V50CryptoTest, Placeholder) { EXPECT_EQ(CommCalcXOR(fnd::Bytes{1, 2}), 3); }

}  // namespace
}  // namespace v50
