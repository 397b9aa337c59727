#include "clipboard/InertClipboardBrowser.h"
