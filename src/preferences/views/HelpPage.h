#pragma once

#include <QWidget>

// The getting-started tips: one group of three fixed rows, on the Help page and again as the last
// group of the About page. The tips change nothing and follow no setting.
namespace HelpPage {
QWidget* helpGroup(QWidget* parent = nullptr);
// The Help page: that group alone in a page column.
QWidget* makePage(QWidget* parent = nullptr);
}  // namespace HelpPage
