#include "control/show.h"

// The visual parts come in here; until then the show is empty and the
// teardown follows the disclaimer at once.
void prepareShow() {}

void runShow() {}
