/*
 * Defines the word-order flag that PushQuad and CombineWireLongs both consult.
 */
#include "probe/TargetEndian.h"

bool TargetBigEndian = true;
