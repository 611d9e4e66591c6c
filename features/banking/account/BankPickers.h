#pragma once
// The pickers of every form that records a bank account: the bank ("GetBankHeadQuarter"), the province and
// city (the shared province list), the branch of one bank in one city (searchable, paged "GetBankBranch"),
// and the province or city list handed over by the withdrawal-card form. Each is pushed for one choice,
// hands the chosen record to its delegate and pops itself; going back returns nothing.
//
// Records are the dictionaries of texts the server or the bundle delivers, passed on unchanged:
//   bank {bankId, bankName}; branch {bankId (the branch's own code), bankName}; province {provinceCode,
//   provinceName, citys}; city {cityCode, cityName}.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class BankSelectDelegate {
public:
    virtual ~BankSelectDelegate() = default;
    virtual void setTheBank(const fnd::Value& bank) = 0;
};
class ProvinceSelectDelegate {
public:
    virtual ~ProvinceSelectDelegate() = default;
    virtual void setTheProvince(const fnd::Value& province) = 0;
};
class CitySelectDelegate {
public:
    virtual ~CitySelectDelegate() = default;
    virtual void setTheCity(const fnd::Value& city) = 0;
};
class BankBranchSelectDelegate {
public:
    virtual ~BankBranchSelectDelegate() = default;
    virtual void setTheBankBranch(const fnd::Value& branch) = 0;
};
class WDCitySelectDelegate {
public:
    virtual ~WDCitySelectDelegate() = default;
    virtual void itemDidSelected(const fnd::Value& item, int type) = 0;
};

// One plain list of records showing one text of each; a tapped row is handed on by chosen(). Each picker's
// view comes from the layout named after its class (the list, and the branch picker's search bar).
class BankPickerList : public VarnelViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using VarnelViewController::VarnelViewController;

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(tableData.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ui::TableView> mainTable;
    fnd::Array tableData;

protected:
    // The key of the text a row shows.
    virtual std::string rowTextKey() const = 0;
    virtual void fillRow(ui::TableViewCell& cell, const fnd::Value& record);
    virtual void chosen(const fnd::Value& record) = 0;
    // The picker leaves after a choice.
    void leave();
    // Shows the message and leaves 1.0 s later.
    void leaveWithMessage(const std::string& message);
    void reload();
    // The top of the list (below a search bar).
    virtual double tableTop() const { return 0; }

public:
    // The layout of a picker: the list filling the view, below a search bar when asked.
    static ui::ViewPtr pickerLayout(fnd::Object& owner, bool withSearchBar);
};

class BankSelectViewController : public BankPickerList {
public:
    static constexpr const char* kRequest = "GetBankHeadQuarter";
    BankSelectViewController() : BankPickerList("BankSelectViewController") {}
    const char* className() const override { return "BankSelectViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    std::weak_ptr<BankSelectDelegate> delegate;

protected:
    std::string rowTextKey() const override { return "bankName"; }
    void fillRow(ui::TableViewCell& cell, const fnd::Value& record) override;
    void chosen(const fnd::Value& record) override;
};

class ProvinceSelectViewController : public BankPickerList {
public:
    ProvinceSelectViewController() : BankPickerList("ProvinceSelectViewController") {}
    const char* className() const override { return "ProvinceSelectViewController"; }
    static void registerClass();
    void viewDidLoad() override;

    std::weak_ptr<ProvinceSelectDelegate> delegate;

protected:
    std::string rowTextKey() const override { return "provinceName"; }
    void chosen(const fnd::Value& record) override;
};

class CitySelectViewController : public BankPickerList {
public:
    static constexpr const char* kNoProvince = "请选选择省份";
    CitySelectViewController() : BankPickerList("CitySelectViewController") {}
    const char* className() const override { return "CitySelectViewController"; }
    static void registerClass();
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::string provinceId;
    std::weak_ptr<CitySelectDelegate> delegate;

protected:
    std::string rowTextKey() const override { return "cityName"; }
    void chosen(const fnd::Value& record) override;
};

class BankBranchSelectViewController : public BankPickerList, public ui::SearchBarDelegate {
public:
    static constexpr const char* kRequest = "GetBankBranch";
    static constexpr const char* kSearchPrompt = "请输入支行关键字";
    // Further pages are asked for while less than this much content lies below the visible top.
    static constexpr double kNextPageReach = 500;
    BankBranchSelectViewController() : BankPickerList("BankBranchSelectViewController") {}
    const char* className() const override { return "BankBranchSelectViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Asks for the branches matching the condition from the offset; offset 0 starts the list over.
    void requestBankList(const std::string& condition, int offset);

    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate) override;

    std::string bankId, provinceId, cityId;
    std::shared_ptr<ui::SearchBar> searchBar;
    std::weak_ptr<BankBranchSelectDelegate> delegate;
    bool isLoad = false;
    bool pageEnd = false;

protected:
    std::string rowTextKey() const override { return "bankName"; }
    void chosen(const fnd::Value& record) override;
    double tableTop() const override { return 44; }
};

class WDCityViewController : public BankPickerList {
public:
    enum Type { Provinces = 0, Cities = 1 };
    WDCityViewController() : BankPickerList("WDCityViewController") {}
    const char* className() const override { return "WDCityViewController"; }
    static void registerClass();
    void viewDidLoad() override;

    int type = Provinces;
    std::weak_ptr<WDCitySelectDelegate> delegate;
    // The list shown, as the opener hands it over.
    void setData(fnd::Array data) { tableData = std::move(data); }

protected:
    std::string rowTextKey() const override { return type == Cities ? "cityName" : "provinceName"; }
    void chosen(const fnd::Value& record) override;
};
