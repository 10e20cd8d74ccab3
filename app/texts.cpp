// texts.cpp: the table of the tool's user texts.
#include "app/texts.h"

#define TEXTS_TEXT(id, text) text "\0"
const char TEXTS_BLOCK[] = TEXTS_TABLE(TEXTS_TEXT);
#undef TEXTS_TEXT
