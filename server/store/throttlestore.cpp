/*
 * Defines the throttle interface's virtual destructor once, outside the header.
 */
#include "throttlestore.h"

ThrottleStore::~ThrottleStore() = default;
