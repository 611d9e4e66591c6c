/*
 * Turns the XML manifest of a packaged web application into a ModelManifest. The file entry point
 * reads the bytes and passes them, with the folder cut from the path, to the data entry point.
 * That one lets libxml2 build a tree, gathers the root's child elements into a map by name, and
 * copies the names it knows into the record. An absent field does not fail the parse: it takes its
 * fallback or stays unset.
 */
#include "app/web/ModelManifest.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <map>
#include <memory>

#include "platform/foundation/Sandbox.h"

namespace {

// An element's own text: its text and CDATA children, entity references left out.
std::string textOf(const xmlNode* element) {
    // Looks at direct children only, so the text of a nested element is left out: "a<b>c</b>d"
    // gives "ad".
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
            text += reinterpret_cast<const char*>(child->content);
        }
    }
    return text;
}

}  // namespace

std::optional<ModelManifest> ModelManifest::manifestWithXmlFile(const std::string& path) {
    auto bytes = fnd::Sandbox::readFile(path);
    if (!bytes) return std::nullopt;
    const size_t slash = path.rfind('/');
    // "x/y/manifest.xml" gives the root "x/y"; a bare file name gives an empty root.
    return manifestWithXmlData(*bytes, slash == std::string::npos ? std::string() : path.substr(0, slash));
}

std::optional<ModelManifest> ModelManifest::manifestWithXmlData(fnd::ByteView bytes, std::string root) {
    // libxml2 takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context) return std::nullopt;
    // Without XML_PARSE_NOENT, a reference to an entity the document declares stays a node of its
    // own, which textOf passes over. The document needs its own owner because freeing the parser
    // context does not free it.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlCtxtReadMemory(context.get(), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                          "manifest.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc || !context->wellFormed) return std::nullopt;
    const xmlNode* top = xmlDocGetRootElement(doc.get());
    if (!top) return std::nullopt;

    std::map<std::string, std::string, std::less<>> values;
    for (const xmlNode* child = top->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->name) continue;
        // Assignment lets a repeated element replace the earlier one: the last <name> wins.
        values[reinterpret_cast<const char*>(child->name)] = textOf(child);
    }
    // The fallback stands in only for a missing element; an empty <descriptor/> gives empty text,
    // not "0".
    auto text = [&](std::string_view key, std::string fallback = {}) {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    };
    // Keeps absent and empty apart: no <icon> gives nullopt, <icon/> gives an empty string.
    auto optional = [&](std::string_view key) -> std::optional<std::string> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    ModelManifest manifest;
    manifest.root = std::move(root);
    manifest.uid = text("uid");
    manifest.folder = text("folder");
    manifest.name = text("name");
    manifest.descriptor = text("descriptor", "0");
    manifest.version = text("version");
    manifest.usesSdk = optional("uses-sdk");
    manifest.usesFeature = optional("uses-feature");
    manifest.appType = text("app-type");
    manifest.requisite = optional("requisite");
    manifest.supportsScreens = optional("supportsScreens");
    manifest.icon = optional("icon");
    manifest.entry = optional("entry");
    return manifest;
}

// Folder "shop" with entry "index.html" gives "apps/shop/www/index.html"; without an entry the
// path ends in "/www/".
std::string ModelManifest::fullEntryPath() const { return "apps/" + folder + "/www/" + entry.value_or(""); }
