#pragma once
// The More tab: a menu from the bundle list "MoreItemList" ("ItemList", first group) whose rows name the
// screen's row methods: sharing the application (the messaging service, mail, text message or the
// system's share sheet), the official account's pages, the suggestion, feedback and contact pages, the
// about screen, the version check and the business hotline. Rows are reached only through the screen's
// registry table; an unknown name does nothing.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ComposeViewControllers.h"
#include "platform/ui/TableView.h"

class MoreViewController : public VarnelViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::ActionSheetDelegate,
                           public ui::MailComposeViewControllerDelegate,
                           public ui::MessageComposeViewControllerDelegate {
public:
    static constexpr const char* kRowMethods[] = {
        "shareAction",   "emailShare",          "showWeChat",          "guanzhuWX",    "sendSuggestion",
        "feedBackAction", "callService",        "callBusinessService", "showAboutViewController", "checkVersion",
    };
    static constexpr int kShareSheetTag = 11;
    // An edition whose messaging-service id is longer than this offers the four-way share sheet.
    static constexpr size_t kShortestWeChatId = 7;
    static constexpr const char* kNoShare = "当前系统版本分享功能不可用";
    static constexpr const char* kNoMail = "请设置邮箱!";
    static constexpr const char* kNoHotline = "暂无招商热线";

    const char* className() const override { return "MoreViewController"; }
    // The class with its row methods, and its layout.
    static void registerClass();
    // The suggestion page of the news and content service.
    static std::string suggestionPage();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Row methods.
    void shareAction();
    void emailShare();
    void showWeChat();
    void guanzhuWX();
    void sendSuggestion();
    void feedBackAction();
    void callService();
    void callBusinessService();
    void showAboutViewController();
    void checkVersion();

    // The message composer with the body and recipients, when the device can send text messages.
    void smsShare(const std::string& body, const std::vector<std::string>& recipients);

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& composer, ui::MailComposeResult,
                                                  const std::optional<std::string>&) override;
    void messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& composer,
                                                         ui::MessageComposeResult) override;

    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView_;

private:
    // The link to the download address through the messaging service, to a chat (0) or the timeline (1).
    void shareToWeChat(int scene);
};
