/*
 * Both calls do nothing, so lid sleep stays as it was.
 */
#include "system/InertClamshellControl.h"

void InertClamshellControl::start() {}
void InertClamshellControl::restoreOnTermination() {}
