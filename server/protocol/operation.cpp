/*
 * Maps operations to their names and back through one table, scanned in either direction, so the
 * two lookups cannot disagree. What the table lacks becomes Unknown or "unknown".
 */
#include "operation.h"

namespace {

const struct {
    Operation op;
    const char* name;
} OPERATIONS[] = {
    {Operation::CreateProfile, "CreateProfile"},       {Operation::RetrieveProfile, "RetrieveProfile"},
    {Operation::UpdateUnlockedLevels, "UpdateUnlockedLevels"}, {Operation::GetScores, "GetScores"},
    {Operation::GetNeededReplays, "GetNeededReplays"}, {Operation::SubmitReplays, "SubmitReplays"},
    {Operation::GetReplays, "GetReplays"},
};

}  // namespace

Operation operationNamed(const std::string& name) {
    // The match is exact, including case: "getscores" gives Unknown.
    for (const auto& o : OPERATIONS)
        if (name == o.name) return o.op;
    return Operation::Unknown;
}

const char* operationName(Operation op) {
    for (const auto& o : OPERATIONS)
        if (op == o.op) return o.name;
    return "unknown";
}
