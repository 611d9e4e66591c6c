#pragma once
// The More tab's two web pages: the contact page built from the agent information, and the feedback page
// of the news and content service with the tool bar and without the open-in-browser entry.
#include <string>

#include "app/web/ZkWebViewController.h"

class ContactUsViewController : public ZkWebViewController {
public:
    const char* className() const override { return "ContactUsViewController"; }
    static void registerClass();
    void viewDidLoad() override;
};

class FeedBackViewController : public ZkWebViewController {
public:
    const char* className() const override { return "FeedBackViewController"; }
    static void registerClass();
    // The feedback page of the news and content service.
    static std::string feedbackPage();
    void viewDidLoad() override;
};
