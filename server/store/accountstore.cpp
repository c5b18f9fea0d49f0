/*
 * Gives the abstract account store's virtual destructor its single out-of-line definition.
 */
#include "accountstore.h"

AccountStore::~AccountStore() = default;
