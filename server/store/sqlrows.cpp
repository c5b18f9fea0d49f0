/*
 * Cells lie row after row in one flat sequence, so reset() comes before the first add(): with 4
 * columns, row 2, column 1 is cell 9.
 */
#include "sqlrows.h"

#include <cstdlib>

#include "storehex.h"

void SqlRows::reset(int columns) {
    columns_ = columns;
    cells.clear();
    nulls.clear();
}

void SqlRows::add(std::string value, bool null) {
    cells.push_back(std::move(value));
    nulls.push_back(null);
}

bool SqlRows::isNull(size_t row, int col) const { return nulls[at(row, col)]; }

int64_t SqlRows::integer(size_t row, int col) const {
    // Text with no leading number reads as 0: isNull() tells a NULL from a zero.
    return std::strtoll(cells[at(row, col)].c_str(), nullptr, 10);
}

const std::string& SqlRows::text(size_t row, int col) const { return cells[at(row, col)]; }

MD5Hash SqlRows::hash(size_t row, int col) const {
    MD5Hash h;
    hashFromHex(text(row, col), h);
    return h;
}

std::vector<uint8_t> SqlRows::bytes(size_t row, int col) const {
    const std::string& b = text(row, col);
    return std::vector<uint8_t>(b.begin(), b.end());
}
