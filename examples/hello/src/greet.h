#ifndef GREET_H
#define GREET_H

/* Prints the greeting that the build chose, then name. */
void greet(const char* name);

#endif
