#include "scoredatalock.h"

std::recursive_mutex& scoreDataMutex() {
    static std::recursive_mutex m;
    return m;
}
