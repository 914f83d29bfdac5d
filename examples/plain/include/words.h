#ifndef PLAIN_WORDS_H_
#define PLAIN_WORDS_H_

/* The English name of n, for 0 to 9; "many" past that. */
const char* word_for(int n);

#endif
