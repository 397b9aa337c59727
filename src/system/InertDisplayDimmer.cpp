/*
 * Reports level 0 and no screens; setDimLevel() drops its argument, so dimLevel() stays 0
 * afterwards.
 */
#include "system/InertDisplayDimmer.h"

double InertDisplayDimmer::dimLevel() const { return 0; }
void InertDisplayDimmer::setDimLevel(double level) {}
bool InertDisplayDimmer::allowsBuiltInDimming() const { return false; }
bool InertDisplayDimmer::hasExternalDisplay() const { return false; }
QList<DimmableDisplay> InertDisplayDimmer::externalDisplays() const { return {}; }
void InertDisplayDimmer::cleanup() {}
