#pragma once
// What a store call did (every store interface answers with it).

enum class StoreStatus {
    Ok,
    NotFound,  // nothing under that key
    Conflict,  // a unique key is taken (an account name)
    Waits,     // not yet: what must come before it in its level's order is not done (nothing changed)
    Failed,    // the database failed; nothing was changed
};
