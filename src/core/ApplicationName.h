#pragma once

#include <QString>

// The name shown for an application that names none (an X client without WM_CLASS), in the
// interface language. Platform services leave such a name empty; the rooms above fill it here.
namespace ApplicationName {
QString unnamed();
// `name`, or unnamed() when it is empty.
QString orUnnamed(const QString& name);
}  // namespace ApplicationName
