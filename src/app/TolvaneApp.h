#pragma once

#include <QStringList>

// The start of the process: the single-instance gate, the hub and the first user interface.
namespace TolvaneApp {

// "--dev-ui" as a whole argument, or TOLVANE_DEV_UI exactly "1".
bool computeIsDevelopment(const QStringList& arguments, const QByteArray& devUiVariable,
                          bool devUiVariableSet);

int run(int argc, char** argv);

}  // namespace TolvaneApp
