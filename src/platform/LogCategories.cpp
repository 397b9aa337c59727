#include "platform/LogCategories.h"

// Critical is the lowest level on by default: the warnings every failure is logged with stay
// quiet until a rule asks for them.
Q_LOGGING_CATEGORY(lcAgents, "tolvane.agents", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcApp, "tolvane.app", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcClipboard, "tolvane.clipboard", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCore, "tolvane.core", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlatform, "tolvane.platform", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcProjects, "tolvane.projects", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcServers, "tolvane.servers", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSsh, "tolvane.ssh", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSystem, "tolvane.system", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcUi, "tolvane.ui", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcWindows, "tolvane.windows", QtCriticalMsg)
