#pragma once
// Scripted outcomes and a record of calls for the simulated device services: a test makes chosen calls
// fail with chosen statuses and reads back which calls were made, in order. Not for real-time callbacks.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

class CallScript {
public:
    struct Record {
        std::string call;
        std::string detail;
        int32_t status = 0;
    };

    // The calls named `call` answer `status`: after `skip` matching calls, the next `times` ones (every
    // one when times < 0).
    void fail(std::string call, int32_t status, int times = 1, int skip = 0);
    void clearFailures();
    // Records a call and answers its scripted status (0 when none applies).
    int32_t enter(std::string_view call, std::string detail = {});

    std::vector<Record> records() const;
    // The names of the recorded calls, in order; with a prefix, only those that start with it.
    std::vector<std::string> calls(std::string_view prefix = {}) const;
    size_t count(std::string_view call) const;
    void clearRecords();

private:
    struct Failure {
        std::string call;
        int32_t status;
        int times;
        int skip;
    };
    mutable std::mutex m_;
    std::vector<Failure> failures_;
    std::vector<Record> records_;
};

}  // namespace dev
