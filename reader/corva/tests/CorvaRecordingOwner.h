/*
 * Answers the parser's and command set's questions from plain fields and turns what they do into
 * text lines such as "StopRec @reply". Callbacks may come from several threads, so the lists and
 * the decoded result sit behind one mutex, and the getters hand out copies. The settings fields
 * are not locked: set them before the work starts.
 */
#pragma once
// A Corva driver stand-in for the command set and parser tests: configurable send mode, communication mode
// and device kind; it records every command sent and every callback with the thread it ran on.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "reader/corva/CorvaReplyOwner.h"

namespace corva::testing {

class CorvaRecordingOwner : public CorvaReplyOwner {
public:
    int sendMode = 0;
    int communicationMode = 0;
    int deviceKind = -1;
    // Returning false from didfinishICUpdate tells the parser that the listener lacks this
    // callback; nothing is recorded then.
    bool implementsFinish = true;

    int getSendMode() const override { return sendMode; }
    int getCommunicationMode() const override { return communicationMode; }
    int getDeviceKind() const override { return deviceKind; }

    int sendCommand(const std::string& hex) override {
        // note takes m_ itself, so it has to run before the lock below. The order is the same
        // wherever both are needed.
        note("send " + hex);
        std::lock_guard lock(m_);
        sent_.push_back(hex);
        return 0;
    }
    void StopRec() override { note("StopRec"); }

    // Only the presence of a record is noted; its contents are not kept.
    void dataArrive(const CorvaReplyRecord* record, int status) override {
        note(fnd::format("dataArrive %s %d", record ? "record" : "none", status));
    }
    void onDecodeCompleted(const CorvaDecodeResult& result) override {
        {
            std::lock_guard lock(m_);
            decoded_ = result;
        }
        note("onDecodeCompleted");
    }
    void onGetKsnCompleted(const std::string& ksn) override { note("onGetKsnCompleted " + ksn); }
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& v) override {
        // at() throws if fewer than two strings arrive, so a short list cannot pass unnoticed.
        note("onGetKsnAndVersionCompleted " + v.at(0) + " " + v.at(1));
    }
    void onICResponse(int result, const std::string& script, const std::string& data) override {
        note(fnd::format("onICResponse %d [%s] [%s]", result, script, data));
    }
    void onLoadParam(const std::string& param) override { note("onLoadParam [" + param + "]"); }
    bool didfinishICUpdate() override {
        if (implementsFinish) note("didfinishICUpdate");
        return implementsFinish;
    }
    void onDeviceKind(int kind) override { note(fnd::format("onDeviceKind %d", kind)); }
    void EmvOperationWaitiing() override { note("EmvOperationWaitiing"); }

    // "<event> @<thread>", the main thread named "main".
    void note(const std::string& event) {
        // The thread is identified in the caller's context, before waiting for the lock.
        const std::string thread = fnd::isMainThread() ? "main" : fnd::Thread::current().name();
        std::lock_guard lock(m_);
        events_.push_back(event + " @" + thread);
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_);
        return events_;
    }
    std::vector<std::string> sent() const {
        std::lock_guard lock(m_);
        return sent_;
    }
    std::optional<CorvaDecodeResult> decoded() const {
        std::lock_guard lock(m_);
        return decoded_;
    }
    // Forgets what was recorded but leaves the configured modes and device kind as they are.
    void clear() {
        std::lock_guard lock(m_);
        events_.clear();
        sent_.clear();
        decoded_.reset();
    }

private:
    // Mutable so that the const getters can lock it.
    mutable fnd::Mutex m_;
    std::vector<std::string> events_;
    std::vector<std::string> sent_;
    std::optional<CorvaDecodeResult> decoded_;
};

}  // namespace corva::testing
