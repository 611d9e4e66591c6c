#pragma once
// A reply of the back end in the protocol's form: a root element whose attribute application is the
// request name followed by ".Rsp", the children respCode and respDesc, further fields, and optionally a
// payload in "data": a JSON object (dataType "json"), an XML document with a `result` element and the
// records under `body` (dataType "json", which is what makes the client merge it), or raw JSON text for
// screens that read it themselves (no dataType).
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace sim {

struct BackendReply {
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    std::string application;  // the bare request name
    std::string respCode = "0000";
    std::string respDesc;
    Attributes fields;  // further child elements, in order
    std::string dataType;
    std::string data;
    bool hasData = false;

    static BackendReply success(std::string application, std::string respDesc = "交易成功");
    static BackendReply failure(std::string application, std::string respCode, std::string respDesc);

    BackendReply& field(std::string name, std::string value);
    BackendReply& jsonData(const fnd::Value& object);
    BackendReply& xmlData(const Attributes& result, const std::vector<std::pair<std::string, Attributes>>& records);
    BackendReply& rawJsonData(std::string jsonText);

    // The reply document (UTF-8, with an XML declaration).
    std::string toXml() const;
};

}  // namespace sim
