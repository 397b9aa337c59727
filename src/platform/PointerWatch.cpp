/*
 * Keeps a borrowed pointer to the shared watch and a maker of separate ones, which their callers
 * own.
 */
#include "platform/PointerWatch.h"

namespace {
PointerWatch* g_installed = nullptr;
std::function<std::unique_ptr<PointerWatch>()> g_maker;
}

PointerWatch* PointerWatch::installed() { return g_installed; }
void PointerWatch::install(PointerWatch* watch) { g_installed = watch; }
// Calling an empty std::function would throw, hence the test.
std::unique_ptr<PointerWatch> PointerWatch::makeSeparate() { return g_maker ? g_maker() : nullptr; }
void PointerWatch::installMaker(std::function<std::unique_ptr<PointerWatch>()> maker) { g_maker = std::move(maker); }
