/*
 * Turns fixture JSON into request handlers of the simulator. installFixtureFile gets the parsed
 * file from fixtureJson and passes it to installFixtures, which registers one closure per entry,
 * built by fixtureHandler for a fixed reply or by pagedHandler for a list. Each closure owns its
 * entry or list and never changes it, so its answer depends on the request alone. The parsed files
 * are the only state shared here, kept in a process-wide map behind a mutex.
 */
#include "sim/backend/FeatureHandlers.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/foundation/Json.h"

namespace sim {

namespace {

// The fallback stands in for a value that is neither text nor number, such as a missing one; an
// empty text is returned as it is.
std::string textOf(const fnd::Value& value, std::string fallback = {}) {
    if (const std::string* text = value.text()) return *text;
    if (value.isNumber()) return value.stringValue();
    return fallback;
}

// A whole number of the value (text or number) within [low, high], else the fallback.
int wholeNumber(const fnd::Value& value, int low, int high, int fallback) {
    const std::string text = textOf(value);
    // Nine digits at most keep std::stoi within int, and a sign counts as unreadable, so "-1"
    // gives the fallback.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    const int n = std::stoi(text);
    return n < low || n > high ? fallback : n;
}

// A form other than "data" or "fields" is handled as "json", where a payload that is not an object
// adds nothing to the reply.
BackendReply replyInForm(const std::string& application, const std::string& form, const fnd::Value& payload) {
    BackendReply reply = BackendReply::success(application);
    if (form == "data") {
        reply.rawJsonData(fnd::Json::write(payload));
    } else if (form == "fields") {
        if (const fnd::Dictionary* fields = payload.dictionary()) {
            for (const auto& [key, value] : *fields) {
                reply.field(key, value.isArray() || value.isDictionary() ? fnd::Json::write(value) : textOf(value));
            }
        }
    } else if (payload.isDictionary()) {
        reply.jsonData(payload);
    }
    return reply;
}

}  // namespace

std::string fixtureDirectory() { return POS_SIM_FIXTURES_DIR; }

BackendSimulator::Handler fixtureHandler(std::string application, fnd::Value entry) {
    return [application = std::move(application), entry = std::move(entry)](const BackendRequest& request,
                                                                           BackendSimulator&) {
        const std::string byField = textOf(entry["byField"]);
        const fnd::Value* payload = &entry["payload"];
        // With byField "cardType", a request with "7" tries payloads["7"] and then payloads["*"];
        // a request without the field looks up the empty key first.
        if (!byField.empty()) {
            const fnd::Value& payloads = entry["payloads"];
            payload = &payloads[request.field(byField).value_or("")];
            if (payload->isNil()) payload = &payloads["*"];
        }
        // This comes before the entry's respCode is read, so an entry that states a refusal needs
        // a payload too.
        if (payload->isNil()) return BackendReply::failure(application, kRespNoFixture, "无此记录");
        BackendReply reply = replyInForm(application, textOf(entry["form"], "json"), *payload);
        reply.respCode = textOf(entry["respCode"], "0000");
        reply.respDesc = textOf(entry["respDesc"], reply.respDesc);
        return reply;
    };
}

BackendSimulator::Handler pagedHandler(std::string application, PagedList list) {
    // At least one row a page, since the page count divides by this.
    list.pageSize = std::max(1, list.pageSize);
    return [application = std::move(application), list = std::move(list)](const BackendRequest& request,
                                                                         BackendSimulator&) {
        const int total = static_cast<int>(list.rows.size());
        // Rounded up: 21 rows in pages of 10 give (21 + 9) / 10 = 3, and an empty list still
        // counts as one page.
        const int pages = std::max(1, (total + list.pageSize - 1) / list.pageSize);
        const fnd::Value asked(request.field(list.pageField).value_or(""));
        // Counted from zero: with firstPage 1, a request for "3" gives 2, and the loop then copies
        // only row 20 of 21. The upper limit keeps index * pageSize within int for the page sizes
        // up to 1000 that installFixtures accepts.
        const int index = wholeNumber(asked, list.firstPage, list.firstPage + 1000000, list.firstPage) - list.firstPage;
        fnd::Array rows;
        for (int i = index * list.pageSize; i < std::min(total, (index + 1) * list.pageSize); ++i) {
            rows.push_back(list.rows[size_t(i)]);
        }
        BackendReply reply = BackendReply::success(application);
        switch (list.style) {
            case PagingStyle::PageAndTotal:
                reply.jsonData(fnd::Value{{"resultBean",
                                           {{"RESULT", "0"},
                                            {"MSG", ""},
                                            {"PAGE", std::to_string(index + list.reportedFirstPage)},
                                            {"TOTALPAGE", std::to_string(pages)},
                                            {"DATA", fnd::Value(std::move(rows))}}}});
                break;
            case PagingStyle::TotalPage:
                reply.jsonData(fnd::Value{{"resultBean",
                                           {{"RESULT", "0000"},
                                            {"RESULT_MSG", ""},
                                            {"totalPage", std::to_string(pages)},
                                            {"list", fnd::Value(std::move(rows))}}}});
                break;
            case PagingStyle::IsLast:
                // Of three pages, index 1 gives "0" and index 2 gives "1", as does an index past
                // the end.
                reply.jsonData(fnd::Value{{"code", "0000"},
                                          {"value", ""},
                                          {"result", {{"resultCode", "0000"}, {"message", ""}}},
                                          {"isLast", index + 1 < pages ? "0" : "1"},
                                          {"resultBean", fnd::Value(std::move(rows))}});
                break;
        }
        return reply;
    };
}

void installFixtures(BackendSimulator& simulator, const fnd::Value& fixtures) {
    if (const fnd::Dictionary* replies = fixtures["replies"].dictionary()) {
        for (const auto& [name, entry] : *replies) {
            if (entry.isDictionary()) simulator.setHandler(name, fixtureHandler(name, entry));
        }
    }
    if (const fnd::Dictionary* pages = fixtures["pages"].dictionary()) {
        for (const auto& [name, entry] : *pages) {
            if (!entry.isDictionary()) continue;
            PagedList list;
            const std::string style = textOf(entry["style"], "isLast");
            list.style = style == "page" ? PagingStyle::PageAndTotal
                         : style == "totalPage" ? PagingStyle::TotalPage
                                                : PagingStyle::IsLast;
            list.pageField = textOf(entry["pageField"], list.pageField);
            // A number out of range keeps the default of PagedList: a pageSize of 0 or 5000 leaves
            // 10.
            list.firstPage = wholeNumber(entry["firstPage"], 0, 1, list.firstPage);
            list.pageSize = wholeNumber(entry["pageSize"], 1, 1000, list.pageSize);
            list.reportedFirstPage = wholeNumber(entry["reportedFirstPage"], 0, 1, list.reportedFirstPage);
            if (const fnd::Array* rows = entry["rows"].array()) list.rows = *rows;
            simulator.setHandler(name, pagedHandler(name, std::move(list)));
        }
    }
    if (const fnd::Array* texts = fixtures["helpTexts"].array()) {
        for (const fnd::Value& text : *texts) {
            if (!text.isDictionary()) continue;
            simulator.setHelpText({textOf(text["code"]), textOf(text["content"]), textOf(text["version"], "1.0.0")});
        }
    }
}

std::optional<fnd::Value> fixtureJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream read;
    read << in.rdbuf();
    std::string text = std::move(read).str();
    struct Parsed {
        std::string text;
        std::optional<fnd::Value> json;
    };
    static std::mutex m;
    static std::map<std::string, Parsed>* const parsed = new std::map<std::string, Parsed>;
    // Held while parsing, so a second thread with the same new content waits for the first one's
    // result instead of parsing alongside it; the file itself is read before the lock.
    std::lock_guard lock(m);
    Parsed& kept = (*parsed)[path];
    // The whole text is compared, not a time stamp. A text that did not parse leaves json empty
    // and is tried again on the next call.
    if (!kept.json || kept.text != text) {
        kept.json = fnd::Json::read(text);
        kept.text = std::move(text);
    }
    return kept.json;
}

bool installFixtureFile(BackendSimulator& simulator, const std::string& path) {
    const auto fixtures = fixtureJson(path);
    if (!fixtures || !fixtures->isDictionary()) return false;
    installFixtures(simulator, *fixtures);
    return true;
}

}  // namespace sim
