#include "platform/PointerWatch.h"

namespace {
PointerWatch* g_installed = nullptr;
}

PointerWatch* PointerWatch::installed() { return g_installed; }
void PointerWatch::install(PointerWatch* watch) { g_installed = watch; }
