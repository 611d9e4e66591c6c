/*
 * Runs a pick-one list whose title, rows and save action come from the subclass constructor.
 * viewDidLoad copies the constructor's labels and codes into the public lists that the table
 * reads, and viewDidUnload empties those again while the originals stay for the next load. A tap
 * only moves selectedIndex. The bar button names a method that the subclass registers; it ends in
 * saveChoice, which passes the marked pair to the subclass's handOver and then leaves the screen.
 */
#include "features/travel/train/TrainChooserViewController.h"

#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

TrainChooserViewController::TrainChooserViewController(std::string title, std::string saveAction,
                                                       std::vector<std::string> labels,
                                                       std::vector<std::string> rowCodes)
    : title_(std::move(title)), saveAction_(std::move(saveAction)), labels_(std::move(labels)),
      codes_(std::move(rowCodes)) {}

void TrainChooserViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle(title_);
    initBackTitle("back");
    // The action is passed as a name, so saveAction_ has to equal the method name the subclass
    // registers in registerClass.
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("保存", sharedSelf(), saveAction_));
    list = labels_;
    codes = codes_;
    selectedIndex = 0;  // the first row is the choice until the user taps another
    table_ = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Data source and delegate are weak because the controller already owns the table; strong
    // references back would form a cycle.
    table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainChooserViewController>()));
    table_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainChooserViewController>()));
    view()->addSubview(table_);
    table_->reloadData();
}

void TrainChooserViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    table_.reset();
    list.clear();
    codes.clear();
}

std::shared_ptr<ui::TableViewCell> TrainChooserViewController::tableViewCellForRow(ui::TableView&, ui::IndexPath path) {
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, std::string());
    cell->textLabel()->setText(list.at(size_t(path.row)));
    cell->accessoryType = path.row == selectedIndex ? ui::TableViewCellAccessoryType::Checkmark
                                                    : ui::TableViewCellAccessoryType::None;
    return cell;
}

void TrainChooserViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    // Keeps selectedIndex on an existing row, which the check mark and saveChoice both depend on.
    if (path.row < 0 || path.row >= int(list.size())) return;
    selectedIndex = path.row;
    // Cells take their check mark from selectedIndex when they are built, so a reload clears the
    // old mark and sets the new one.
    table.reloadData();
}

void TrainChooserViewController::saveChoice() {
    // Labels and codes arrive as separate vectors, so both lengths are checked; a row without a
    // code, or a list already emptied by viewDidUnload, saves nothing and the screen stays.
    if (selectedIndex < 0 || selectedIndex >= int(list.size()) || selectedIndex >= int(codes.size())) return;
    handOver({list[size_t(selectedIndex)], codes[size_t(selectedIndex)]});
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Labels and codes pair up by position: marking the second row hands over "G(高铁)" and "G", while
// the first row stands for both kinds with "G|D".
TrainTypeViewController::TrainTypeViewController()
    : TrainChooserViewController("车次类型", "confirmTrainType", {"全部", "G(高铁)", "D(动车)"}, {"G|D", "G", "D"}) {}

void TrainTypeViewController::registerClass() {
    fnd::Registry::define<TrainTypeViewController>("TrainTypeViewController")
        .method("confirmTrainType", [](TrainTypeViewController& self, const fnd::Arguments&) { self.confirmTrainType(); });
}

void TrainTypeViewController::handOver(const std::vector<std::string>& choice) {
    // The opener is held weakly; if it is gone, the choice is dropped and saveChoice still goes
    // back.
    if (auto receiver = delegate.lock()) receiver->didSelectedTyainType(choice);
}

// The label is for reading and the code is the bare span: the third row returns "06:00 - 12:00
// (上午)" together with "06:00-12:00".
TrainOutTimeViewController::TrainOutTimeViewController()
    : TrainChooserViewController("出发时段", "save",
                                 {"00:00 - 24:00 (整天)", "00:00 - 06:00 (早晨)", "06:00 - 12:00 (上午)",
                                  "12:00 - 18:00 (下午)", "18:00 - 24:00 (晚上)"},
                                 {"00:00-24:00", "00:00-06:00", "06:00-12:00", "12:00-18:00", "18:00-24:00"}) {}

void TrainOutTimeViewController::registerClass() {
    fnd::Registry::define<TrainOutTimeViewController>("TrainOutTimeViewController")
        .method("save", [](TrainOutTimeViewController& self, const fnd::Arguments&) { self.save(); });
}

void TrainOutTimeViewController::handOver(const std::vector<std::string>& choice) {
    if (auto receiver = delegate.lock()) receiver->didSelectedTyainOutTime(choice);
}
