/*
 * install() copies the whole struct: fields left null replace earlier pointers.
 */
#include "platform/Platform.h"

namespace {
Platform g_platform;
}

Platform& Platform::current() { return g_platform; }
void Platform::install(const Platform& services) { g_platform = services; }
