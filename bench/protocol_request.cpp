// The request client's hot path: building, signing and encrypting one login envelope, and parsing one
// reply with a JSON payload and one with an XML payload. Goal: well under 0.5 ms each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Sandbox.h"
#include "protocol/PyConn.h"

namespace {

// Times the request client's two directions: building an envelope from a parameter dictionary, and
// parsing a reply body held in memory. The build benchmarks call setUp first, because PyConn keeps
// its sign key, client version and user as process-wide state. A function-local static makes that
// setup run once, however often the benchmarks are entered. The parse benchmarks need only a body
// and a status code, so they do not call it.
void setUp() {
    static bool done = [] {
        const auto root = std::filesystem::temp_directory_path() / "pos-bench-protocol";
        std::filesystem::create_directories(root);
        // Set before the PyConn calls, so that whatever they store through the sandbox lands under
        // the temporary directory.
        fnd::Sandbox::setRoot(root.string());
        PyConn::setSignKey("00112233445566778899aabbccddeeff");
        PyConn::setClientVersion("2.3.1");
        PyConn::setAppUser("varnel");
        // The result is dropped; calling it here keeps any first-call work out of the timed loops.
        PyConn::getAppUUID();
        return true;
    }();
    (void)done;
}

void BM_BuildSignEncryptLogin(benchmark::State& state) {
    setUp();
    // Built once and constant, so each iteration turns the same parameters into a request. Unlike
    // the plain case below, they include a password and an encodetype entry.
    const fnd::Dictionary params{{"application", "UserLogin"},
                                 {"mobileNo", "13800138000"},
                                 {"password", "abc123456"},
                                 {"encodetype", "userpassword"},
                                 {"token", "0000"},
                                 {"phone", "13800138000"},
                                 {"transLogNo", "000001"}};
    for (auto _ : state) {
        auto request = PyConn::buildRequest(params);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_BuildSignEncryptLogin);

void BM_BuildSignPlain(benchmark::State& state) {
    setUp();
    const fnd::Dictionary params{{"application", "GetPublicNotice"}, {"mobileNo", "13800138000"},
                                 {"content_type", "2"}, {"noticeCode", "0"}, {"transLogNo", "000001"}};
    for (auto _ : state) {
        auto request = PyConn::buildRequest(params);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_BuildSignPlain);

void BM_ParseJsonReply(benchmark::State& state) {
    // The JSON can stand unescaped inside the data element because it contains no < or &, and
    // quotes are legal in element text.
    const fnd::Bytes body = fnd::bytesOf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VoPay application=\"UserInfoQuery.Rsp\">"
        "<respCode>0000</respCode><respDesc>交易成功</respDesc><dataType>json</dataType><data>"
        "{\"result\":{\"resultCode\":\"0000\",\"message\":\"ok\"},\"resultBean\":{\"mobileNo\":\"13800138000\","
        "\"realName\":\"张三\",\"authenFlag\":\"3\",\"vipCert\":\"0\",\"userIdentify\":\"123456789012\"}}</data></VoPay>");
    for (auto _ : state) {
        auto reply = PyConn::parseReply(200, body);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_ParseJsonReply);

void BM_ParseXmlReply(benchmark::State& state) {
    std::string records;
    for (int i = 0; i < 10; ++i) {
        // The records are entity-escaped so that the outer parse sees them as the text of data
        // rather than as child elements; the inner document appears only once that text is
        // unescaped. The ten items match the total attribute below.
        records += "&lt;item id=\"" + std::to_string(i) + "\" name=\"记录\" amount=\"100\"/&gt;";
    }
    const fnd::Bytes body = fnd::bytesOf(
        "<VoPay application=\"TradeList.Rsp\"><respCode>0000</respCode><dataType>json</dataType><data>"
        "&lt;root&gt;&lt;result resultCode=\"0000\" total=\"10\"/&gt;&lt;body&gt;" + records +
        "&lt;/body&gt;&lt;/root&gt;</data></VoPay>");
    for (auto _ : state) {
        auto reply = PyConn::parseReply(200, body);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_ParseXmlReply);

}  // namespace
