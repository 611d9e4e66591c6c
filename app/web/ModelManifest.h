#pragma once
// The manifest of a packaged web application: an XML file whose root element holds one child element per
// field, each with its value as text. Parsed without network access and without expanding entities.
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"

class ModelManifest {
public:
    // The record of the file, nothing when it cannot be read or is not well-formed XML.
    static std::optional<ModelManifest> manifestWithXmlFile(const std::string& path);
    // The record of the bytes, with `root` as the folder that holds them.
    static std::optional<ModelManifest> manifestWithXmlData(fnd::ByteView bytes, std::string root);

    // The entry page below the folder of packaged applications: "apps/<folder>/www/<entry>".
    std::string fullEntryPath() const;

    std::string uid;
    std::string folder;
    std::string name;
    std::string descriptor = "0";
    std::string version;
    std::optional<std::string> usesSdk;
    std::optional<std::string> usesFeature;
    std::string appType;
    std::optional<std::string> requisite;
    std::optional<std::string> supportsScreens;
    std::optional<std::string> icon;
    std::optional<std::string> entry;
    std::optional<std::string> root;
};
