#pragma once
// The seven operations of the score protocol, by the names the client asks
// for them under (the last part of the request's path).
#include <string>

enum class Operation { CreateProfile, RetrieveProfile, UpdateUnlockedLevels, GetScores, GetNeededReplays,
                       SubmitReplays, GetReplays, Unknown };
Operation operationNamed(const std::string& name);
const char* operationName(Operation op);
