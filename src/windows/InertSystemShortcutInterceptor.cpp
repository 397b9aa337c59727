#include "windows/InertSystemShortcutInterceptor.h"

void InertSystemShortcutInterceptor::stop() {}
