#pragma once
// A model of what a terminal shows, for the tests of the shell at a terminal and their pseudo-terminal tool: kept
// from the bytes a program writes to it, as a person would see it, rows of characters and a cursor, a row written
// past the right margin continued on the next (the two one line of the terminal's), and on a resize every line
// re-flowed to the new width, the cursor staying with the character it stood on, as most terminals do. It knows the few sequences a line editor writes: carriage return, line feed, backspace,
// the cursor moved up, down, right and left, and the screen or the row cleared from the cursor.
#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TerminalScreen {
public:
    explicit TerminalScreen(size_t columns) : columns_(columns) { rows_.push_back(blank()); }

    void feed(std::string_view bytes) {
        for (size_t at = 0; at < bytes.size(); ++at) {
            const auto c = static_cast<unsigned char>(bytes[at]);
            if (c == '\033') {
                at = sequence(bytes, at);
            } else if (c == '\r') {
                column_ = 0, pending_ = false;
            } else if (c == '\n') {
                down(1);
            } else if (c == '\b') {
                if (column_ > 0) --column_;
                pending_ = false;
            } else if (c >= 0x20) {
                // One UTF-8 character.
                size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
                length = std::min(length, bytes.size() - at);
                put(std::string(bytes.substr(at, length)));
                at += length - 1;
            }
        }
    }

    // The terminal's new width: its lines re-flowed.
    void resize(size_t columns) {
        std::vector<Row> rows;
        size_t cursorRow = 0, cursorColumn = 0;
        for (size_t first = 0; first < rows_.size();) {
            size_t last = first;
            while (last + 1 < rows_.size() && rows_[last].wrapped) ++last;
            std::vector<std::string> line;
            for (size_t r = first; r <= last; ++r) line.insert(line.end(), rows_[r].cells.begin(), rows_[r].cells.end());
            size_t cursorAt = std::string::npos;
            if (row_ >= first && row_ <= last) cursorAt = (row_ - first) * columns_ + column_ + (pending_ ? 1 : 0);
            // Blanks at the end of the line are not kept, unless the cursor stands beyond them.
            size_t used = line.size();
            while (used > 0 && line[used - 1] == " ") --used;
            const size_t needed = cursorAt == std::string::npos ? used : std::max(used, cursorAt + 1);
            const size_t count = std::max<size_t>(1, (needed + columns - 1) / columns);
            for (size_t r = 0; r < count; ++r) {
                Row row{std::vector<std::string>(columns, " "), r + 1 < count};
                for (size_t c = 0; c < columns && r * columns + c < used; ++c) row.cells[c] = line[r * columns + c];
                rows.push_back(row);
            }
            if (cursorAt != std::string::npos) {
                cursorRow = rows.size() - count + cursorAt / columns;
                cursorColumn = cursorAt % columns;
            }
            first = last + 1;
        }
        rows_ = std::move(rows);
        columns_ = columns;
        row_ = cursorRow;
        column_ = cursorColumn;
        pending_ = false;
    }

    // The rows shown, blanks at their ends taken off.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& row : rows_) {
            std::string text;
            for (const auto& cell : row.cells) text += cell;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    // Everything shown, one line of the terminal's a line (a row and the rows it goes on in, as one).
    std::string lines() const {
        std::string out;
        const auto shown = rows();
        for (size_t r = 0; r < rows_.size(); ++r) {
            out += shown[r];
            if (!rows_[r].wrapped) out += "\n";
        }
        return out;
    }
    // Everything shown, one row a line.
    std::string text() const {
        std::string out;
        for (const auto& row : rows()) out += row + "\n";
        return out;
    }

private:
    struct Row {
        std::vector<std::string> cells;  // one character (or its second half, "") a column
        bool wrapped = false;            // the line goes on in the next row
    };

    Row blank() const { return Row{std::vector<std::string>(columns_, " "), false}; }

    void down(size_t n) {
        row_ += n;
        while (rows_.size() <= row_) rows_.push_back(blank());
        pending_ = false;
    }

    void put(const std::string& character) {
        const auto lead = static_cast<unsigned char>(character[0]);
        char32_t code = character.size() == 1 ? lead : lead & (0x7F >> character.size());
        for (size_t i = 1; i < character.size(); ++i) code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
        const int width = std::max(1, ::wcwidth(wchar_t(code)));
        if (pending_ || column_ + size_t(width) > columns_) {
            rows_[row_].wrapped = true;
            down(1);
            column_ = 0;
        }
        rows_[row_].cells[column_] = character;
        if (width == 2 && column_ + 1 < columns_) rows_[row_].cells[column_ + 1] = "";
        column_ += size_t(width);
        if (column_ >= columns_) column_ = columns_ - 1, pending_ = true;
    }

    // An escape sequence at `at`: what it does, and where it ends.
    size_t sequence(std::string_view bytes, size_t at) {
        if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return at + 1;
        size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
        if (end >= bytes.size()) return end;
        const std::string parameter(bytes.substr(at + 2, end - at - 2));
        const size_t n = parameter.empty() ? 1 : size_t(std::max(1, std::atoi(parameter.c_str())));
        switch (bytes[end]) {
        case 'A': row_ = row_ >= n ? row_ - n : 0, pending_ = false; break;
        case 'B': down(n); break;
        case 'C': column_ = std::min(columns_ - 1, column_ + n), pending_ = false; break;
        case 'D': column_ = column_ >= n ? column_ - n : 0, pending_ = false; break;
        case 'H': row_ = 0, column_ = 0, pending_ = false; break;
        case 'J':
            if (parameter == "2") {
                rows_.assign(1, blank());
                row_ = column_ = 0;
            } else {
                for (size_t c = column_; c < columns_; ++c) rows_[row_].cells[c] = " ";
                rows_[row_].wrapped = false;
                rows_.resize(row_ + 1);
            }
            pending_ = false;
            break;
        case 'K':
            for (size_t c = column_; c < columns_; ++c) rows_[row_].cells[c] = " ";
            rows_[row_].wrapped = false;
            break;
        default: break;
        }
        return end;
    }

    size_t columns_;
    std::vector<Row> rows_;
    size_t row_ = 0, column_ = 0;
    bool pending_ = false;  // the cursor stands past the right margin: the next character starts the next row
};

}  // namespace ui
