/*
 * Gives literal reply bodies to PyConn::parseReply and checks the dictionary that comes out. Root
 * attributes and child elements are laid into one flat dictionary, and the payload in "data" is
 * merged over them when the reply is flagged as JSON or its application name starts with Mall. A
 * reply that can't be used as a whole gives an empty optional, whereas a payload that can't be
 * used merely adds nothing.
 */
#include "protocol/PyConn.h"

#include <gtest/gtest.h>

namespace {

// The status defaults to 200, so most cases depend on the body alone.
std::optional<fnd::Dictionary> parse(const std::string& body, int status = 200) {
    return PyConn::parseReply(status, fnd::bytesOf(body));
}

std::string xmlData(const std::string& xml) {
    // XML payloads travel escaped inside the "data" element.
    std::string out;
    // One pass over the input, so the ampersands written here are not escaped again: "<a>" becomes
    // "&lt;a&gt;".
    for (char c : xml) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

TEST(Reply, RootAttributesAndChildrenMakeTheDictionary) {
    const auto d = parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<VoPay application=\"UserLogin.Rsp\" version=\"1.0\" respCode=\"attr\">\n"
        "  <respCode>0000</respCode>\n  <respDesc>成功</respDesc>\n"
        "  <nested><a>x</a><b>y</b></nested>\n"
        "  <data>{\"k\":1}</data>\n</VoPay>");
    ASSERT_TRUE(d);
    // The ".Rsp" ending is cut off, which gives back the name the request was sent under.
    EXPECT_EQ((*d)["application"], fnd::Value("UserLogin"));
    EXPECT_EQ((*d)["version"], fnd::Value("1.0"));
    EXPECT_EQ((*d)["respCode"], fnd::Value("0000"));  // the child replaces the attribute
    EXPECT_EQ((*d)["respDesc"], fnd::Value("成功"));
    // A child with elements of its own is reduced to its joined text, "x" and "y" giving "xy"; the
    // inner names are lost.
    EXPECT_EQ((*d)["nested"], fnd::Value("xy"));
    // Without dataType "json" and not a Mall request the data stays a text.
    EXPECT_EQ((*d)["data"], fnd::Value("{\"k\":1}"));
    EXPECT_FALSE(d->contains("k"));
}

TEST(Reply, JsonAndXmlPayloadsAreMerged) {
    struct Case {
        std::string name;
        std::string body;
        fnd::Dictionary expected;  // entries that must be there
        std::vector<std::string> absent;
    };
    const std::string json = "{\"respCode\":\"0009\",\"list\":[1,2],\"obj\":{\"a\":null}}";
    // Made to show which of several elements counts. The first "result" stays, so resultCode is
    // "0000" and not "late", while of the two "item" elements the last one wins, leaving id "2".
    // Elements are picked up at different depths.
    const std::string payload =
        "<root><result resultCode=\"0000\" message=\"ok\"/><x><result resultCode=\"late\"/></x>"
        "<body><item id=\"1\"/><item id=\"2\"/><other v=\"3\"/></body></root>";
    const Case kCases[] = {
        {"json merged, its respCode wins",
         "<r application=\"Q.Rsp\"><respCode>0000</respCode><dataType>json</dataType><data>" + json + "</data></r>",
         {{"respCode", "0009"}, {"list", fnd::Array{1, 2}}, {"obj", fnd::Dictionary{{"a", fnd::Value::null()}}}},
         {}},
        {"json flag with XML data",
         "<r application=\"Q.Rsp\"><dataType>json</dataType><data>" + xmlData(payload) + "</data></r>",
         {{"result", fnd::Dictionary{{"resultCode", "0000"}, {"message", "ok"}}},
          {"item", fnd::Dictionary{{"id", "2"}}},
          {"other", fnd::Dictionary{{"v", "3"}}}},
         {}},
        {"Mall merges whatever dataType says",
         "<r application=\"MallShop.Rsp\"><dataType>xml</dataType><data>{\"shop\":\"s\"}</data></r>",
         {{"application", "MallShop"}, {"shop", "s"}},
         {}},
        {"a name merely containing Mall is not merged",
         "<r application=\"GetMall.Rsp\"><data>{\"shop\":\"s\"}</data></r>", {{"application", "GetMall"}}, {"shop"}},
        {"empty data merges nothing", "<r application=\"Q.Rsp\"><dataType>json</dataType><data></data></r>",
         {{"data", ""}}, {"result"}},
        {"no data element", "<r application=\"Q.Rsp\"><dataType>json</dataType></r>", {{"dataType", "json"}}, {"result"}},
        {"JSON that is no object merges nothing",
         "<r application=\"Q.Rsp\"><dataType>json</dataType><data>[1,2]</data></r>", {{"data", "[1,2]"}}, {}},
        {"broken XML payload merges nothing",
         "<r application=\"Q.Rsp\"><dataType>json</dataType><data>&lt;a&gt;</data></r>", {{"data", "<a>"}}, {}},
        {"result without attributes is an empty dictionary",
         "<r application=\"Q.Rsp\"><dataType>json</dataType><data>" + xmlData("<result/>") + "</data></r>",
         {{"result", fnd::Dictionary{}}}, {}},
    };
    for (const auto& c : kCases) {
        const auto d = parse(c.body);
        ASSERT_TRUE(d) << c.name;
        // Only the listed entries are compared; others may be present, and the ones that must not
        // be are named in absent.
        for (const auto& [key, value] : c.expected) EXPECT_EQ((*d)[key], value) << c.name << ": " << key;
        for (const auto& key : c.absent) EXPECT_FALSE(d->contains(key)) << c.name << ": " << key;
    }
}

TEST(Reply, UnusableRepliesGiveNothing) {
    const std::string good = "<r application=\"Q.Rsp\"><respCode>0000</respCode></r>";
    EXPECT_TRUE(parse(good));
    // The body just accepted with 200 is refused here, so the status decides before any content
    // can count.
    EXPECT_FALSE(parse(good, 500));
    EXPECT_FALSE(parse(good, 302));
    EXPECT_FALSE(parse("<r><respCode>0000</respCode></r>"));  // no application
    EXPECT_FALSE(parse("not xml"));
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("<r application=\"Q.Rsp\"><unclosed></r>"));
}

TEST(Reply, ExternalEntitiesAreNeverFetchedOrExpanded) {
    const auto d = parse(
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<r application=\"Q.Rsp\"><respDesc>&x;</respDesc></r>");
    // Refusing the document and returning it without the entity's content both pass; what must not
    // appear is text from the file, whose entry for the root user would contain "root:".
    if (d) {
        EXPECT_EQ((*d)["respDesc"].stringValue().find("root:"), std::string::npos);
    }
}

}  // namespace
