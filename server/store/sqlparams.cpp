/*
 * Each call appends one value and returns the same object, so the order of a chain of calls is the
 * order of the statement's parameters.
 */
#include "sqlparams.h"

SqlParams& SqlParams::null() {
    values_.push_back({Kind::Null, 0, {}});
    return *this;
}

SqlParams& SqlParams::integer(int64_t v) {
    values_.push_back({Kind::Integer, v, {}});
    return *this;
}

SqlParams& SqlParams::text(const std::string& s) {
    values_.push_back({Kind::Text, 0, s});
    return *this;
}

SqlParams& SqlParams::hash(const MD5Hash& h) { return text(h.getString()); }

SqlParams& SqlParams::bytes(const std::vector<uint8_t>& b) {
    values_.push_back({Kind::Bytes, 0, std::string(b.begin(), b.end())});
    return *this;
}

SqlParams& SqlParams::hashList(const std::vector<MD5Hash>& list) {
    // Hexadecimal digits need no escaping inside a JSON string.
    std::string json = "[";
    // 35 for each identity: 32 digits, two quotes and a comma; 2 for the brackets. An empty list
    // still gives a valid array, [].
    json.reserve(2 + list.size() * 35);
    for (size_t i = 0; i < list.size(); ++i)
        json.append(i ? ",\"" : "\"").append(list[i].getString()).append("\"");
    json += ']';
    return text(json);
}

