#pragma once
// A manager stand-in for adapter tests: it writes down every report an adapter makes, as one line each
// ("ksn 2 0123", "cardDataFail 数据格式错误", "state 1 请刷卡", "cardData 1 FF00.. pin none"), with the
// name of the thread it came on.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Thread.h"
#include "reader/manager/ZkPOSDelegate.h"

struct AdapterReports : ZkPOSDelegate {
    void zkPOSKsn(POSType type, const std::string& ksn) override {
        add(type ? "ksn " + std::to_string(type) + " " + ksn : "ksnFail " + ksn);
    }
    void zkPOSCardNo(POSType type, const std::string& cardNo) override {
        add(type ? "cardNo " + std::to_string(type) + " " + cardNo : "cardNoFail " + cardNo);
    }
    void zkPOSCardData(POSType type, const std::string& cardData, const std::optional<std::string>& password) override {
        add(type ? "cardData " + std::to_string(type) + " " + cardData + " pin " + password.value_or("none")
                 : "cardDataFail " + cardData);
    }
    void zkPOSPosState(POSType, POSStateType state, const std::string& msg) override {
        add("state " + std::to_string(int(state)) + " " + msg);
    }
    void zkPOSNewDevices(POSType, const POSDeviceList& devices) override {
        add("devices " + std::to_string(devices.size()));
    }
    void zkPOSPosBTState(POSType, POSBTStateType state, const std::string& msg) override {
        add("bt " + std::to_string(int(state)) + " " + msg);
    }

    // The lines so far; the threads they came on stay in lastThreads.
    std::vector<std::string> take() {
        std::lock_guard lock(m);
        lastThreads = std::exchange(threads, {});
        return std::exchange(lines, {});
    }

    std::mutex m;
    std::vector<std::string> lines;
    std::vector<std::string> threads;
    std::vector<std::string> lastThreads;

private:
    void add(std::string line) {
        std::lock_guard lock(m);
        lines.push_back(std::move(line));
        threads.push_back(fnd::Thread::current().name());
    }
};
