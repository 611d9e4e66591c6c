#pragma once
// "商品添加": the seller's goods form. Four rows (name, type, price, description) edited in the text editor
// or, for the type, in the list picker over the bundle's goods types; a picture taken with the camera and
// kept as a 200 × 200 image on the picture button; "确 定" checks the picture and the rows in order and sends
// the goods to the user's shop. Saved, the form closes and the shop screen lists the goods.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "common/CustomPickerView.h"
#include "common/PickerShadowView.h"
#include "common/TextEditViewController.h"
#include "common/ZkImagePicker.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

class GoodAddViewController : public VarnelViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public TextEditViewControllerDelegate,
                              public CustomPickerViewDelegate,
                              public ZkImagePickerDelegate {
public:
    static constexpr const char* kNameTitle = "商品名称";
    static constexpr const char* kTypeTitle = "商品类型";
    static constexpr const char* kPriceTitle = "商品价格";
    static constexpr const char* kDescriptionTitle = "详细描述";
    static constexpr const char* kSubmitTitle = "确 定";
    // The picture button's prompt (also its accessibility label) until a picture is taken.
    static constexpr const char* kPicturePrompt = "拍摄商品图片";
    static constexpr double kPictureSide = 200;
    static constexpr double kPictureQuality = 1.0;
    // The highest unit price in yuan.
    static constexpr const char* kMaxPrice = "20000";  // yuan
    // The longest goods name kept, in the platform's text units.
    static constexpr size_t kNameUnits = 10;

    GoodAddViewController() : VarnelViewController("GoodAddViewController") {}
    const char* className() const override { return "GoodAddViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    void setShopId(std::string id) { shopId = std::move(id); }
    void submitAction();
    // The picture as Base64 of its JPEG; "" when there is none.
    std::string imageData() const;
    void showPickerView(int row);
    void imageBtnAction();
    // The mall's answer to the goods: the refusal shown, or "保存成功" and back.
    void handleQmCommodityAdd(const road::Reply& reply);
    // The goods' fields once the form passes its checks; nothing (and the refusal shown) otherwise.
    std::optional<fnd::Dictionary> goodsFields();

    void textEditViewController(TextEditViewController& editor, const std::string& text) override;
    void textEditViewControllerDidCancel(TextEditViewController& editor) override;
    void zKImagePicker(ZkImagePicker& picker, const ui::ImagePickerInfo& didSelectImageInfo) override;

    std::string customPickerViewTitle(CustomPickerView&) override { return kTypeTitle; }
    fnd::Array customPickerSourceArray(CustomPickerView& picker) override;
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int) override { return goodsType; }
    void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView& picker) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Blank: empty once every space is removed.
    static bool valueIsEmpty(const std::string& text);
    static fnd::Value mutableDictionary(const std::string& title, const std::string& content);
    // The content of the row with that title.
    std::string contentOf(const std::string& title) const;

    fnd::Array listArray;
    std::string goodsType = "1";
    std::string shopId;
    std::shared_ptr<PickerShadowView> pickerShadowView;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::Button> imageBtn;
};
