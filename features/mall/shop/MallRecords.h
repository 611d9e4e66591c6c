#pragma once
// What the shop screens share: the request family's keys and loading texts, the goods type texts, the goods
// picture address, the price texts, and the buyer's selection with its totals.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/road/OrderForm.h"
#include "common/Money.h"
#include "platform/foundation/Value.h"

namespace mall {

// The eight requests of the shop and their loading texts.
inline constexpr const char* kShopQuery = "QmCommodityQuery";
inline constexpr const char* kGoodsAdd = "QmCommodityAdd";
inline constexpr const char* kGoodsDelete = "QmCommodityDel";
inline constexpr const char* kShopRename = "QmShopNameUpdate";
inline constexpr const char* kOrderAdd = "QmCommodityOrderAdd";
inline constexpr const char* kOrderQuery = "QmOrderQuery";
inline constexpr const char* kOrderDetail = "QmOrderQueryDetail";
inline constexpr const char* kOrderUpdate = "QmUpdateOrder";

// The loading text shown while the request runs.
std::string loadingText(std::string_view application);

// The setting with the picture service's base address (ending in "ebpic.do?").
inline constexpr const char* kPictureServiceSetting = "mall.picServiceUrl";

// "日用品", "大宗物品", "其他" for the codes 1 to 3 (read from the text's leading digits), "未知" otherwise.
std::string commodityTypeText(const std::string& code);
// The unit price in fen of a goods record (text or number), exactly: nothing when it is no whole fen.
std::optional<Money::Fen> priceOf(const fnd::Value& record);
// "￥19.99元" for 1999 fen; "￥--元" for no price.
std::string priceText(std::optional<Money::Fen> fen);
// The goods picture address: base, "id=", the identifier, "&flag=0". Nothing when the identifier is empty or
// holds anything but letters, digits, "-", ".", "_" and "~" (it would change the address's query).
std::optional<std::string> pictureAddress(const std::string& base, const std::string& goodsId);
// The same with the base address from the settings.
std::optional<std::string> pictureAddress(const std::string& goodsId);

// The buyer's chosen goods: each goods record (compared by content) with its count as decimal text, in the
// order the goods were first chosen. The shop screen owns it; the cart and the order screen share it.
class Selection {
public:
    struct Entry {
        fnd::Value record;
        std::string count;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // The count text of the goods; nothing when it is not chosen.
    std::optional<std::string> countOf(const fnd::Value& record) const;
    // Sets the count text, adding the goods at the end when new.
    void set(const fnd::Value& record, std::string count);
    void remove(const fnd::Value& record);
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};
using SelectionPtr = std::shared_ptr<Selection>;

struct Totals {
    int64_t pieces = 0;
    Money::Fen fen = 0;
    bool overflow = false;  // a sum or product beyond 64 bits: the totals are not to be used
    bool unpriced = false;  // a goods price that is no whole fen: no order can be made
    // Whether an order can carry the amount.
    bool orderable() const;
};
Totals totalsOf(const Selection& selection);

// "订单金额：￥59.98元", "总金额：￥0.00元".
std::string orderAmountText(Money::Fen fen);
std::string totalAmountText(Money::Fen fen);

// The payment of a mall order ("c2corderid") to its seller: by card, signed for.
road::OrderForm goodsPayment(const std::string& mobileNo, Money::Fen fen, const std::string& seller,
                             const std::string& mallOrderNo);

}  // namespace mall

namespace mall {

// The goods of the selection as order items (identifier, name, type, description and price copied with their
// JSON types, the count as text), in the selection's order.
fnd::Array orderItems(const Selection& selection);
// JSON with a line break before each member and element and two spaces of indentation per level.
std::string prettyJson(const fnd::Value& value);

}  // namespace mall

namespace mall {

// The bundle image of an order status: "qmOrderPaying" (2), "qmOrderPayed" (3), "qmOrderCancel" (4), else "".
std::string orderStatusImage(const std::string& status);
// An order's amount in fen (text or number), exactly: nothing when it is no whole fen.
std::optional<Money::Fen> orderFen(const fnd::Value& amount);
// "￥19.99" of an amount in fen (text or number); "￥--" when it is no whole fen.
std::string orderMoneyText(const fnd::Value& amount);
// "yyyyMMdd" and "HHmmss" as "yyyy-MM-dd HH:mm:ss"; each part empty when it is not of its form.
std::string orderTimeText(const std::string& date, const std::string& time);

}  // namespace mall
