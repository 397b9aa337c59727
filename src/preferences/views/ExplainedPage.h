#pragma once

#include <QWidget>

class PreferencesModel;

// A hosted settings view followed by the explanation of the permission it needs, whose button
// opens Privacy & Access: the window layout, disk cleanup and displays tabs.
class ExplainedPage : public QWidget {
    Q_OBJECT
public:
    enum class Explanation { windowLayout, diskCleanup, displays };
    // view: placed as it is; none leaves only the explanation.
    ExplainedPage(QWidget* view, Explanation explanation, PreferencesModel& model, QWidget* parent = nullptr);

    QWidget* hostedView() const { return m_view; }

private:
    QWidget* m_view;
};
