/*
 * Fills a mall product from three given texts or from a server dictionary.
 */
#include "protocol/ModelMallProduct.h"

#include "protocol/RecordText.h"

// Provider, cost price, picture and introduction stay unset here.
ModelMallProduct::ModelMallProduct(std::string barCode, std::string productName, std::string sellPrice)
    : barCode(std::move(barCode)), productName(std::move(productName)), sellPrice(std::move(sellPrice)) {}

ModelMallProduct::ModelMallProduct(const fnd::Value& dictionary) { parse(dictionary); }

// Assigns all seven fields, so parsing into a product already in use keeps none of its earlier
// values.
void ModelMallProduct::parse(const fnd::Value& dictionary) {
    barCode = recordText(dictionary["barCode"]);
    productName = recordText(dictionary["productName"]);
    sellPrice = recordText(dictionary["sellPrice"]);
    provider = recordText(dictionary["provider"]);
    costPrice = recordText(dictionary["costPrice"]);
    productImage = recordText(dictionary["productImage"]);
    productIntro = recordText(dictionary["productIntro"]);
}
