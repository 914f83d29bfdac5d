/*
 * Returns the version string, a macro that the build has to define.
 */
#ifdef HAVE_CONFIG_H
#include "config.h"
#endif
#include "yamlish.h"

const char* yamlish_version(void) { return YAMLISH_VERSION_STRING; }
