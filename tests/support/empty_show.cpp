// The empty show: start-up, disclaimer and teardown directly one after the
// other. Tests of the run sequence and of single parts link this instead of
// the real show.
#include "control/show.h"

void prepareShow() {}

void runShow() {}
