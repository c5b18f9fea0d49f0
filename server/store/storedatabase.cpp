/*
 * Holds the out-of-line destructor of the StoreDatabase interface.
 */
#include "storedatabase.h"

StoreDatabase::~StoreDatabase() = default;
