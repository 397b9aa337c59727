#pragma once

#include "system/power/ProcessDashboard.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The resource dashboard: the machine's CPU over the last three minutes and the applications
// with the CPU and memory of their process trees, searchable, sortable and expandable. While
// shown it refreshes its model, each snapshot 3 s after the previous one finished; a new visit
// starts with a new model.
class ProcessDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit ProcessDashboardView(QWidget* parent = nullptr);
    // With the model's services given (tests).
    ProcessDashboardView(ProcessDashboard::Services services, QWidget* parent);
    ~ProcessDashboardView() override;

    static constexpr int kMaxRows = 100;
    static constexpr int kSampleIntervalMs = 3000;

    ProcessDashboard* model() const { return m_model.get(); }
    // The pause between one snapshot's end and the next one's start (tests shorten it).
    void setSampleIntervalMs(int ms) { m_next.setInterval(ms); }
    // The group rows shown now, in order (each a button whose objectName is the group id).
    QList<QPushButton*> groupRows() const;
    QLineEdit* searchField() const { return m_search; }
    QString currentLoadText() const;
    int chartPointCount() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void refreshLoop();
    void redraw();
    void rebuildList();

    ProcessDashboard::Services m_services;
    std::unique_ptr<ProcessDashboard> m_model;
    QTimer m_next;

    QLabel* m_cpuTitle = nullptr;
    QLabel* m_cpuValue = nullptr;
    QChartView* m_chartView = nullptr;
    QLineSeries* m_series = nullptr;
    QLabel* m_caption = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_sortCpu = nullptr;
    QPushButton* m_sortMemory = nullptr;
    QButtonGroup* m_sortGroup = nullptr;
    QLabel* m_headerName = nullptr;
    QLabel* m_headerCpu = nullptr;
    QLabel* m_headerMemory = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_rowsHost = nullptr;
    QWidget* m_loadingBox = nullptr;
    QProgressBar* m_loading = nullptr;
    QLabel* m_footnote = nullptr;
    QString m_listSignature;
};
