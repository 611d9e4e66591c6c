/*
 * Collects a picture and four text rows for one item of goods, checks them and sends them to the
 * shop. listArray is the model of the rows: the table draws from it, the text editor and the type
 * picker write back into it and reload the table, and sending reads it by title. The picture is
 * kept apart, as the image of the header button, and goodsType holds the key behind the type's
 * shown name. The text editor and the picker remember the row they serve in a view tag, which must
 * be set before they are shown.
 */
#include "features/mall/shop/GoodAddViewController.h"

#include <algorithm>

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "common/ImageCategories.h"
#include "common/PhotoEncoding.h"
#include "common/Money.h"
#include "features/mall/gifts/GiftBagRecord.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kRowCellId = "cellId";
constexpr const char* kSubmitCellId = "submitBtn";
constexpr double kHeaderHeight = 140;
constexpr int kDecimalPad = 8;  // the platform's keyboard of digits and the decimal separator

// The form's messages come as one-button alerts.
road::MessageSink formAlert() { return road::alert("提示", "知道了"); }

// The source size is ignored: whatever the picture measures, encodePhoto is given the same square
// that thumbImage cuts for the button.
ui::Size goodsPictureSize(ui::Size) {
    return {GoodAddViewController::kPictureSide, GoodAddViewController::kPictureSide};
}

}  // namespace

void GoodAddViewController::registerClass() {
    fnd::Registry::define<GoodAddViewController>("GoodAddViewController");
    ui::LayoutRegistry::add("GoodAddViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<GoodAddViewController*>(&owner);
        if (!screen) return root;
        const ui::Size size = root->bounds().size;
        // The button is not added to the root. The screen keeps it and the table receives it as
        // the header of its first section, which is why its height is the header's.
        screen->imageBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, size.width, kHeaderHeight));
        screen->imageBtn->setTitle(std::string(kPicturePrompt));
        screen->imageBtn->setAccessibilityLabel(kPicturePrompt);
        screen->imageBtn->addAction([screen] { screen->imageBtnAction(); });
        screen->tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height),
                                                        ui::TableViewStyle::Grouped);
        root->addSubview(screen->tableView);
        return root;
    });
}

// The rows need dictionaries that can be changed, since the editors later set "content" in place.
fnd::Value GoodAddViewController::mutableDictionary(const std::string& title, const std::string& content) {
    return fnd::Value{{"title", title}, {"content", content}};
}

// True for an empty text as well, because all_of holds over no characters. The plain space is the
// one character skipped; a tab or a full-width space counts as content.
bool GoodAddViewController::valueIsEmpty(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// Titles identify the rows, so they have to stay distinct. An unknown title gives an empty text,
// which goodsFields then reports as a missing entry.
std::string GoodAddViewController::contentOf(const std::string& title) const {
    for (const fnd::Value& row : listArray) {
        if (row["title"].stringValue() == title) return row["content"].stringValue();
    }
    return {};
}

void GoodAddViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("商品添加");
    initBackTitle("back");
    if (imageBtn) {
        imageBtn->setContentMode(ui::ContentMode::ScaleAspectFit);
        imageBtn->imageEdgeInsets = {20, 20, 20, 20};
        setCornerRadius(*imageBtn, 5);
    }
    // The rows have to exist before the table gets its data source below, as the table takes its
    // row count from this array.
    listArray = fnd::Array{mutableDictionary(kNameTitle, ""), mutableDictionary(kTypeTitle, "日用品"),
                           mutableDictionary(kPriceTitle, ""), mutableDictionary(kDescriptionTitle, "")};
    // The key belonging to the type row's starting text. The row shows the text while the request
    // sends the key, so the two always have to change together, as customPickerView does.
    goodsType = "1";
    if (!tableView) return;
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<GoodAddViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<GoodAddViewController>()));
    tableView->reloadData();
}

// --- the table ---

int GoodAddViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // The first section holds the form; any other has the single submit row.
    return section == 0 ? int(listArray.size()) : 1;
}

// The description gets a taller row, leaving room for the several lines its detail label may take.
std::optional<double> GoodAddViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath path) {
    if (path.section == 0 && size_t(path.row) < listArray.size() &&
        listArray[size_t(path.row)]["title"].stringValue() == kDescriptionTitle) {
        return 100;
    }
    return 44;
}

std::optional<double> GoodAddViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> GoodAddViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    // The same button is returned each time, so a chosen picture survives reloadData.
    return section == 0 ? imageBtn : nullptr;
}

std::shared_ptr<ui::TableViewCell> GoodAddViewController::tableViewCellForRow(ui::TableView& table,
                                                                             ui::IndexPath path) {
    // The submit cell has an identifier of its own and looks the same each time, so it is set up
    // once and a reused one is returned untouched.
    if (path.section != 0) {
        auto cell = table.dequeueReusableCell(kSubmitCellId);
        if (!cell) {
            cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSubmitCellId);
            cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
            cell->contentView()->setBackgroundColor(ui::Color::rgb(230, 66, 57));
            cell->contentView()->setOpaque(true);
            auto label = cell->textLabel();
            label->setText(kSubmitTitle);
            label->setTextColor(ui::Color::white());
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setBackgroundColor(ui::Color::clear());
        }
        return cell;
    }
    auto cell = table.dequeueReusableCell(kRowCellId);
    if (!cell) {
        cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kRowCellId);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
        cell->textLabel()->setFont(ui::Font::system(14));
        cell->detailTextLabel()->setFont(ui::Font::system(14));
        cell->detailTextLabel()->setNumberOfLines(6);
    }
    // A reused cell may come from a different row, so both texts are set each time, outside the
    // block that creates the cell.
    if (size_t(path.row) < listArray.size()) {
        const fnd::Value& row = listArray[size_t(path.row)];
        const std::string title = row["title"].stringValue();
        const std::string content = row["content"].stringValue();
        cell->textLabel()->setText(title);
        if (title == kPriceTitle) {
            // The price row stores fen as digits, not yuan: "1250" shows as "￥12.50元". An empty or
            // unreadable content shows as zero.
            cell->detailTextLabel()->setText("￥" + Money::yuanText(Money::exactFen(content, true).value_or(0)) + "元");
        } else {
            cell->detailTextLabel()->setText(content);
        }
    }
    return cell;
}

void GoodAddViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    if (path.section != 0) {
        submitAction();
        return;
    }
    if (size_t(path.row) >= listArray.size()) return;
    const std::string title = listArray[size_t(path.row)]["title"].stringValue();
    // The type is chosen from a list, so that its text always has a key to go with it; the other
    // rows are typed.
    if (title == kTypeTitle) {
        showPickerView(path.row);
        return;
    }
    auto editor = fnd::make<TextEditViewController>();
    editor->delegate = std::weak_ptr<TextEditViewControllerDelegate>(sharedSelf<GoodAddViewController>());
    editor->keyboardType = title == kPriceTitle ? kDecimalPad : 0;
    // The tag is how textEditViewController learns which row the returned text belongs to.
    editor->view()->setTag(path.row);
    if (auto navigation = navigationController()) navigation->pushViewController(editor, true);
}

// --- the row editors ---

void GoodAddViewController::textEditViewController(TextEditViewController& editor, const std::string& text) {
    // An editor without a view yields -1, which the range test below rejects; the text is then
    // dropped but the editor still closes.
    const int row = editor.view() ? editor.view()->tag() : -1;
    if (row >= 0 && size_t(row) < listArray.size()) {
        fnd::Value& entry = listArray[size_t(row)];
        const std::string title = entry["title"].stringValue();
        if (title == kPriceTitle) {
            // The typed price rounded half up to the fen; a text that is no amount leaves the price to be
            // entered (refused when the form is confirmed).
            const auto yuan = Money::read(text);
            // A price equal to the limit passes. The typed amount is compared before rounding, so
            // one slightly above the limit is refused even if it would round down to it. The limit
            // is dereferenced directly, so kMaxPrice has to remain a readable amount.
            if (yuan && *yuan > *Money::read(kMaxPrice)) {
                formAlert()("商品单价不得高于20000.0元");
            } else {
                // Two decimals kept as a whole number give fen: 12.345 is stored as "1235".
                const auto fen = yuan ? Money::roundHalfUp(*yuan, 2) : std::nullopt;
                entry.dictionary()->set("content", fen ? std::to_string(*fen) : std::string());
            }
        } else if (title == kNameTitle) {
            // An overlong name is shortened without a message, so the row may show less than was
            // typed.
            entry.dictionary()->set("content", gifts::cutToUnits(text, kNameUnits));
        } else {
            entry.dictionary()->set("content", text);
        }
    }
    if (tableView) tableView->reloadData();
    // The editor closes after a refused price too, and the row then still holds its earlier price.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void GoodAddViewController::textEditViewControllerDidCancel(TextEditViewController&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// --- the type picker ---

void GoodAddViewController::showPickerView(int row) {
    // The picker is created on first use and then kept. It is laid over the navigation
    // controller's view where there is one, so that it covers the navigation bar as well.
    if (!pickerShadowView) {
        auto navigation = navigationController();
        auto cover = navigation ? navigation->view() : view();
        pickerShadowView = fnd::make<PickerShadowView>(cover->bounds());
        pickerShadowView->setDelegate(weakSelf<GoodAddViewController>());
        cover->addSubview(pickerShadowView);
    }
    // customPickerView reads the row back from this tag, so it is renewed on each showing.
    pickerShadowView->setTag(row);
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

// One dictionary means one column in the picker. If the list is missing or of another kind, an
// empty dictionary takes its place and the picker still receives a column.
fnd::Array GoodAddViewController::customPickerSourceArray(CustomPickerView&) {
    fnd::Value types = getDataList("GoodsType");
    if (!types.isDictionary()) types = fnd::Value(fnd::Dictionary{});
    return fnd::Array{types};
}

void GoodAddViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    // The picker is hidden before the choice is examined, so it closes even when the choice is
    // empty or the row is out of range.
    if (pickerShadowView) pickerShadowView->showContentView(false);
    const int row = pickerShadowView ? pickerShadowView->tag() : -1;
    if (keys.empty() || values.empty() || row < 0 || size_t(row) >= listArray.size()) return;
    // The first entry belongs to the picker's single column: its value becomes the shown text and
    // its key the type that is sent.
    listArray[size_t(row)].dictionary()->set("content", values[0].stringValue());
    goodsType = keys[0].stringValue();
    if (tableView) tableView->reloadData();
}

void GoodAddViewController::customPickerViewHide(CustomPickerView&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

// --- the picture ---

void GoodAddViewController::imageBtnAction() {
    // A device without a camera takes the picture from its photo library instead.
    const auto source = ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)
                            ? ui::ImagePickerSourceType::Camera
                            : ui::ImagePickerSourceType::PhotoLibrary;
    ZkImagePicker::showImagePicker(weakSelf<GoodAddViewController>(), source, true);
}

void GoodAddViewController::zKImagePicker(ZkImagePicker&, const ui::ImagePickerInfo& info) {
    // The user's cropped version is preferred; the original serves when nothing was edited.
    const ui::ImagePtr picked = info.editedImage ? info.editedImage : info.originalImage;
    const ui::ImagePtr thumb = thumbImage(picked, {kPictureSide, kPictureSide});
    // If no thumbnail can be made, the button keeps its former picture or its prompt.
    if (!thumb || !imageBtn) return;
    imageBtn->setImage(thumb);
    imageBtn->setTitle(std::nullopt);
}

// Encodes the thumbnail shown on the button, not the photo originally picked. The result is empty
// when there is no picture or encoding fails, and goodsFields then sends nothing.
std::string GoodAddViewController::imageData() const {
    const auto jpeg = encodePhoto(imageBtn ? imageBtn->imageForState(ui::ControlStateNormal) : nullptr,
                                  goodsPictureSize, kPictureQuality);
    return jpeg ? photoBase64(*jpeg) : std::string();
}

// --- sending ---

void GoodAddViewController::submitAction() {
    // The form is checked while the request's fields are being filled: goodsFields shows the
    // message itself and returns no fields for an incomplete form.
    const road::Request request = road::Request(mall::kGoodsAdd)
                                     .fill([this] { return goodsFields(); })
                                     .check(road::ReplyCheck::mall(mall::kGoodsAdd));
    road::send(*this, request, [this](const road::Reply& reply) { handleQmCommodityAdd(reply); });
}

std::optional<fnd::Dictionary> GoodAddViewController::goodsFields() {
    const std::string price = contentOf(kPriceTitle);
    // A check's condition is true when the entry is missing, and its message is built from the
    // row's title, so renaming a row also changes its message.
    auto blank = [this](const char* title) {
        return road::Check{[this, title] { return valueIsEmpty(contentOf(title)); }, std::string("请输入") + title};
    };
    // The conditions follow the form from top to bottom. The price is tested twice because a typed
    // 0.004 is rounded to "0", which is not blank but is still no price.
    if (!road::passChecks({{[this] { return !imageBtn || !imageBtn->imageForState(ui::ControlStateNormal); },
                            "请上传商品图片"},
                           blank(kNameTitle),
                           blank(kTypeTitle),
                           blank(kPriceTitle),
                           // A price of no money at all is a price still to be entered.
                           {[&] { return Money::exactFen(price, true).value_or(0) <= 0; },
                            std::string("请输入") + kPriceTitle},
                           blank(kDescriptionTitle)},
                          formAlert())) {
        return std::nullopt;
    }
    // Encoding waits until the checks have passed, so a refused form does not cost that work.
    const std::string picture = imageData();
    // Without the shop (its query has not answered, or failed) the goods have nowhere to go.
    if (shopId.empty() || picture.empty()) return std::nullopt;
    // The price goes out as stored, in fen, so 12.50 yuan is sent as "1250". The type goes out as
    // its key, not as the name in the row.
    return fnd::Dictionary{{"shopid", shopId},
                           {"commodityname", contentOf(kNameTitle)},
                           {"commoditytype", goodsType},
                           {"commodityprice", price},
                           {"commoditydescri", contentOf(kDescriptionTitle)},
                           {"imgurl", picture},
                           {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                           {"obj_loading", mall::loadingText(mall::kGoodsAdd)}};
}

void GoodAddViewController::handleQmCommodityAdd(const road::Reply& reply) {
    // A reply without a payload counts as not saved: the screen stays open with the entries
    // intact, so the user can submit again.
    const bool saved = reply.payload().has_value();
    if (tableView) tableView->reloadData();
    if (!saved) return;
    showErrorMsg("保存成功");
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
