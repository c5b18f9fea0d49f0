#pragma once
// The rows one statement gave, read by column: integers, text, identities and
// bytes, the same whichever database gave them.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "md5hash.h"

class SqlRows {
public:
    // Starts a new result with this many columns.
    void reset(int columns);
    // Appends one cell of the current row, left to right; `null` for NULL.
    void add(std::string value, bool null = false);

    size_t size() const { return columns_ ? cells.size() / static_cast<size_t>(columns_) : 0; }
    bool empty() const { return size() == 0; }
    bool isNull(size_t row, int col) const;
    int64_t integer(size_t row, int col) const;
    const std::string& text(size_t row, int col) const;
    // Zero when the cell is not 32 hexadecimal digits.
    MD5Hash hash(size_t row, int col) const;
    std::vector<uint8_t> bytes(size_t row, int col) const;

private:
    size_t at(size_t row, int col) const {
        return row * static_cast<size_t>(columns_) + static_cast<size_t>(col);
    }
    int columns_ = 0;
    // In blocks of a few hundred bytes, not one array: a read of 10,000 held
    // runs' places is 60,000 cells, an array of 2 MB that the server's
    // allocator maps afresh at each read (runServer), 725 pages first touched
    // an upload; the blocks are taken again from the thread's heap.
    std::deque<std::string> cells;
    std::vector<bool> nulls;
};
