#ifndef COUNTER_H
#define COUNTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The number of blank-separated words in text. */
int count_words(const char* text);

#ifdef __cplusplus
}
#endif

#endif
