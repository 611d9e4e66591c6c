#pragma once
// A four-line dialog for the reader's display: a title and three lines, each with its column.
#include <optional>
#include <string>

namespace zf200 {

struct MposDialogContent {
    int titleX = 0;
    std::optional<std::string> title;
    int line1X = 0;
    std::optional<std::string> line1;
    int line2X = 0;
    std::optional<std::string> line2;
    int line3X = 0;
    std::optional<std::string> line3;

    void setTitle(int x, std::string text) { titleX = x, title = std::move(text); }
    void setLine1(int x, std::string text) { line1X = x, line1 = std::move(text); }
    void setLine2(int x, std::string text) { line2X = x, line2 = std::move(text); }
    void setLine3(int x, std::string text) { line3X = x, line3 = std::move(text); }
};

}  // namespace zf200
