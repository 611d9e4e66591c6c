/*
 * Collects the five query values in rows, which is both the table's data and the input to the
 * checks and the query. Selecting a form row pushes the city list or the text editor; their
 * delegate calls write the answer back into rows, reload the table and return to this form.
 * Selecting the button row runs submit(), which checks rows, sends the query and pushes the
 * violation list when the reply holds records. The rows must be set up before the table first
 * loads, since the row count and the cells read them.
 */
#include "features/life/TrafficFinesViewController/TrafficFinesViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListViewController.h"
#include "features/life/TrafficFinesViewController/TrafficRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

// Two identifiers keep the cell kinds apart on reuse; otherwise an orange button cell could come
// back as a form row, and it was not created in the style with a detail label.
constexpr const char* kRowCellId = "TrafficFormCell";
constexpr const char* kButtonCellId = "TrafficSubmitCell";

// Accepts a reply whose "RESULT" is "0000" and names "ERROR_MSG" as the place of the server's own
// text for the other case.
const road::ReplyCheck& finesCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(TrafficFinesViewController::kQuery)
                                             .status({"resultBean", "RESULT"}, "0000", {"resultBean", "ERROR_MSG"});
    return check;
}

}  // namespace

void TrafficFinesViewController::registerClass() {
    fnd::Registry::define<TrafficFinesViewController>("TrafficFinesViewController");
}

void TrafficFinesViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("交罚办理");
    initHelp("jiaofa");
    // The city row starts with an empty dictionary as its content and the other rows with empty
    // text; didSelectTrafficCity() and the cell code rely on that difference.
    rows = traffic::initialRows();
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Grouped);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrafficFinesViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrafficFinesViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();
}

int TrafficFinesViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Section 0 is the form; the other section holds the single button row.
    return section == 0 ? int(rows.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> TrafficFinesViewController::tableViewCellForRow(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    if (path.section == 1) {
        auto cell = table.dequeueReusableCell(kButtonCellId);
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kButtonCellId);
        cell->setBackgroundColor(ui::Color::rgb(255, 102, 0));
        cell->textLabel()->setText(kSubmit);
        cell->textLabel()->setTextColor(ui::Color::white());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        return cell;
    }
    auto cell = table.dequeueReusableCell(kRowCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kRowCellId);
    const fnd::Value& row = rows.at(size_t(path.row));
    cell->textLabel()->setText(row["title"].stringValue());
    const fnd::Value& content = row["content"];
    // The city row stores the whole city record, because its ID and rules are needed later, so the
    // name has to be picked out for display. The other rows store plain text.
    cell->detailTextLabel()->setText(path.row == traffic::kCityRow ? content["cityName"].stringValue()
                                                                  : content.stringValue());
    cell->detailTextLabel()->setNumberOfLines(2);
    cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
    return cell;
}

void TrafficFinesViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    auto navigation = navigationController();
    // Handled before the navigation check, since submit() looks up the navigation controller
    // itself once a reply is there.
    if (path.section == 1) {
        submit();
        return;
    }
    if (!navigation) return;
    if (path.row == traffic::kCityRow) {
        auto cities = fnd::make<TrafficCityListViewController>();
        // The cast gives the list this form as its delegate interface; the list holds it weakly,
        // so it does not keep the form alive.
        cities->delegate = std::dynamic_pointer_cast<TrafficCityListDelegate>(sharedSelf());
        navigation->pushViewController(cities, true);
        return;
    }
    auto editor = fnd::make<TextEditViewController>();
    editor->delegate = std::dynamic_pointer_cast<TextEditViewControllerDelegate>(sharedSelf());
    // Letters and digits for the frame and engine numbers, the default keyboard for the plate and the owner.
    editor->keyboardType = path.row == traffic::kFrameRow || path.row == traffic::kEngineRow ? 1 : 0;
    // The tag remembers which row is being edited; textEditViewController() reads it back to know
    // where the text belongs.
    editor->view()->setTag(path.row);
    navigation->pushViewController(editor, true);
}

void TrafficFinesViewController::textEditViewController(TextEditViewController& editor, const std::string& text) {
    const int row = editor.view()->tag();
    // Text is accepted for the rows after the city alone. Writing it into the city row would
    // replace the record that holds the city's ID and rules.
    if (row > traffic::kCityRow && row < int(rows.size())) {
        if (fnd::Dictionary* entry = rows[size_t(row)].dictionary()) {
            // Spaces go before storing, so "AB 12 3" is kept as "AB123" and the length checks
            // count the remaining characters.
            entry->set("content", traffic::withoutSpaces(text));
        }
    }
    if (tableView) tableView->reloadData();
    if (auto navigation = editor.navigationController()) navigation->popViewControllerAnimated(true);
}

void TrafficFinesViewController::textEditViewControllerDidCancel(TextEditViewController& editor) {
    // The rows are not touched, so the earlier value stays.
    if (auto navigation = editor.navigationController()) navigation->popViewControllerAnimated(true);
}

void TrafficFinesViewController::didSelectTrafficCity(const fnd::Value& city) {
    // The full record replaces the old one, so the plate prefix and length rules change together
    // with the city. Texts already entered stay and are checked against the new rules on submit.
    if (fnd::Dictionary* entry = rows[traffic::kCityRow].dictionary()) entry->set("content", city);
    if (tableView) tableView->reloadData();
    // Pops back to this form by name of the target, whatever lies above it, because the city list
    // does not pop itself.
    if (auto navigation = navigationController()) navigation->popToViewController(sharedSelf<ui::ViewController>(), true);
}

void TrafficFinesViewController::submit() {
    // Checks and fields live in one function handed to the request. On a refusal it shows the
    // message and returns nothing instead of a set of fields, so unchecked values are not passed
    // on.
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        if (const auto refusal = traffic::firstRefusal(rows)) {
            showErrorMsg(*refusal);
            return std::nullopt;
        }
        fnd::Dictionary fields = traffic::queryFields(rows);
        // Added here and not in queryFields(), so the fields later given to the violation list do
        // not carry the loading text.
        fields.set("obj_loading", "请稍等...");
        return fields;
    };
    road::send(*this, road::Request(kQuery).fill(fill).check(finesCheck()), [this](const fnd::Value& reply) {
        const fnd::Array* records = reply["resultBean"]["recordList"].array();
        // A missing list and an empty one get the same message, and no empty screen is pushed.
        if (!records || records->empty()) {
            showErrorMsg("暂无违章记录");
            return;
        }
        auto list = fnd::make<TrafficListViewController>();
        // The list needs the query fields again, because it sends them along with the order for a
        // tapped violation.
        list->argDic = traffic::queryFields(rows);
        list->listArray = *records;
        if (auto navigation = navigationController()) navigation->pushViewController(list, true);
    });
}
