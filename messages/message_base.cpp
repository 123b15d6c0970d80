// Loader of the message base (placeholder until written).
#include "messages/message_base.h"

int16_t LoadMessageBase(AppRecord*) { return -1; }
