/*
 * Builds a back end's answer step by step and serialises it with libxml2. A reply starts as a
 * success, which keeps the default respCode, or as a failure with its own; chained calls then add
 * fields and a payload. There is one payload slot, so a later payload call replaces an earlier
 * one. Nothing becomes the outer XML until toXml, which reads the members without changing them.
 */
#include "sim/backend/BackendReply.h"

#include <libxml/tree.h>

#include <memory>

#include "platform/foundation/Json.h"

namespace sim {

namespace {

// Borrows the string's bytes, so the string must outlive the call; text after an embedded NUL is
// lost.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

std::string dump(xmlDoc* doc) {
    xmlChar* buffer = nullptr;
    int size = 0;
    // Format 0 adds no indentation; the buffer is libxml2's, hence the copy by length and then
    // xmlFree.
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 0);
    std::string out(reinterpret_cast<const char*>(buffer), size_t(size > 0 ? size : 0));
    xmlFree(buffer);
    return out;
}

}  // namespace

BackendReply BackendReply::success(std::string application, std::string respDesc) {
    BackendReply r;
    r.application = std::move(application);
    r.respDesc = std::move(respDesc);
    return r;
}

BackendReply BackendReply::failure(std::string application, std::string respCode, std::string respDesc) {
    BackendReply r;
    r.application = std::move(application);
    r.respCode = std::move(respCode);
    r.respDesc = std::move(respDesc);
    return r;
}

BackendReply& BackendReply::field(std::string name, std::string value) {
    // Appends without looking for the name: adding one twice yields two elements.
    fields.emplace_back(std::move(name), std::move(value));
    return *this;
}

BackendReply& BackendReply::jsonData(const fnd::Value& object) {
    dataType = "json";
    data = fnd::Json::write(object);
    hasData = true;
    return *this;
}

BackendReply& BackendReply::xmlData(const Attributes& result,
                                    const std::vector<std::pair<std::string, Attributes>>& records) {
    Doc doc(xmlNewDoc(x("1.0")), &xmlFreeDoc);
    xmlNode* root = xmlNewNode(nullptr, x("payload"));
    // Once linked, the whole tree is freed with doc.
    xmlDocSetRootElement(doc.get(), root);
    xmlNode* res = xmlNewChild(root, nullptr, x("result"), nullptr);
    for (const auto& [k, v] : result) xmlNewProp(res, x(k), x(v));
    xmlNode* body = xmlNewChild(root, nullptr, x("body"), nullptr);
    for (const auto& [name, attrs] : records) {
        xmlNode* rec = xmlNewChild(body, nullptr, x(name), nullptr);
        for (const auto& [k, v] : attrs) xmlNewProp(rec, x(k), x(v));
    }
    dataType = "json";
    data = dump(doc.get());
    hasData = true;
    return *this;
}

BackendReply& BackendReply::rawJsonData(std::string jsonText) {
    // Clears a type left by an earlier payload call, so toXml omits the dataType element.
    dataType.clear();
    data = std::move(jsonText);
    hasData = true;
    return *this;
}

std::string BackendReply::toXml() const {
    Doc doc(xmlNewDoc(x("1.0")), &xmlFreeDoc);
    xmlNode* root = xmlNewNode(nullptr, x("VoPay"));
    xmlDocSetRootElement(doc.get(), root);
    xmlNewProp(root, x("application"), x(application + ".Rsp"));
    // xmlNewTextChild escapes & and <, so a nested XML payload travels as text.
    xmlNewTextChild(root, nullptr, x("respCode"), x(respCode));
    xmlNewTextChild(root, nullptr, x("respDesc"), x(respDesc));
    for (const auto& [k, v] : fields) xmlNewTextChild(root, nullptr, x(k), x(v));
    // Tests the flag, not the text: an empty payload still gets its data element.
    if (hasData) {
        if (!dataType.empty()) xmlNewTextChild(root, nullptr, x("dataType"), x(dataType));
        xmlNewTextChild(root, nullptr, x("data"), x(data));
    }
    return dump(doc.get());
}

}  // namespace sim
