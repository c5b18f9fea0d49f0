/*
 * Gives the store interface's virtual destructor its one out-of-line definition.
 */
#include "scorestore.h"

ScoreStore::~ScoreStore() = default;
