#pragma once
// The values bound to one statement, in the order of its numbered parameters.
// Statements never hold a value of their own: every value goes through here.
#include <cstdint>
#include <string>
#include <vector>

#include "md5hash.h"

class SqlParams {
public:
    enum class Kind { Null, Integer, Text, Bytes };
    struct Value {
        Kind kind;
        int64_t integer;
        std::string data;  // text, or the bytes
    };

    SqlParams& null();
    SqlParams& integer(int64_t v);
    SqlParams& text(const std::string& s);
    // An identity as the stores keep it: 32 upper-case hexadecimal digits.
    SqlParams& hash(const MD5Hash& h);
    SqlParams& bytes(const std::vector<uint8_t>& b);
    // A list bound as one parameter (a JSON array), read through json_each.
    SqlParams& hashList(const std::vector<MD5Hash>& list);

    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<Value> values_;
};
