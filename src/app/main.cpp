/*
 * Hands control to vaultwingMain and returns its result; arguments are ignored.
 */
#include "vaultwing.h"

int main(int, char**) { return vaultwingMain(); }
