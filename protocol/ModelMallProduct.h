#pragma once
// A mall product: bar code, name, prices, provider, picture and introduction.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class ModelMallProduct {
public:
    ModelMallProduct() = default;
    ModelMallProduct(std::string barCode, std::string productName, std::string sellPrice);
    // Every field from the key of the same name.
    explicit ModelMallProduct(const fnd::Value& dictionary);
    void parse(const fnd::Value& dictionary);

    std::optional<std::string> barCode;
    std::optional<std::string> productName;
    std::optional<std::string> sellPrice;
    std::optional<std::string> provider;
    std::optional<std::string> costPrice;
    std::optional<std::string> productImage;
    std::optional<std::string> productIntro;
};
