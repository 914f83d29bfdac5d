/*
 * Prints a greeting whose opening word the build can set through GREETING.
 */
#include "greet.h"

#include <stdio.h>

#ifndef GREETING
#define GREETING "Hi"
#endif

void greet(const char* name) { printf("%s, %s!\n", GREETING, name); }
