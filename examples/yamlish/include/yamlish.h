#ifndef YAMLISH_H
#define YAMLISH_H

const char* yamlish_version(void);
/* The number of "key: value" lines of text. */
int yamlish_count_pairs(const char* text);

#endif
