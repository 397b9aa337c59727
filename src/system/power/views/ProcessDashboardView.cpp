/*
 * Shows the processor history as a chart, and below it a searchable, sortable list of process
 * groups that open to reveal their processes. The widgets are built once and live as long as the
 * view, while the model exists only from the first show until the page is hidden. While it exists,
 * refreshLoop() asks for a snapshot, the model's changed() signal leads to redraw(), and the end
 * of the snapshot starts the timer for the next one. Search text and sort order stay in the
 * widgets between visits and are handed to each new model. The code that can run without a model
 * checks for it first.
 */
#include "system/power/views/ProcessDashboardView.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "ui/AccessibleControls.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

namespace {

QFont dashboardFont(qreal points, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false) {
    QFont f;
    f.setPointSizeF(points);
    f.setWeight(weight);
    // Qt 6.4 cannot ask for tabular digits; the desktop fonts have them by default.
    Q_UNUSED(monospacedDigits);
    return f;
}

// Plain text is forced because process names end up in these labels: a name such as "<b>x" must
// appear as typed and not be read as markup.
QLabel* dashboardLabel(QWidget* parent, qreal points, QFont::Weight weight = QFont::Normal, bool secondary = false) {
    auto* l = new QLabel(parent);
    l->setFont(dashboardFont(points, weight));
    l->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, VaneStyle::secondary(p));
        l->setPalette(p);
    }
    return l;
}

// The header, group rows and process rows are separate layouts, so the columns line up only
// because each uses the same widths: 65 for CPU and 85 for memory.
QLabel* dashboardColumn(QLabel* l, int width) {
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The traditional format divides by 1024 but keeps the short unit names, so 1572864 bytes read as
// 1.5 MB, with the decimal mark of the default locale.
QString bytes(qint64 value) { return QLocale().formattedDataSize(value, 1, QLocale::DataSizeTraditionalFormat); }

QFrame* dashboardDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, VaneStyle::primary(p, 0.1));
    line->setPalette(p);
    return line;
}

}  // namespace

ProcessDashboardView::ProcessDashboardView(QWidget* parent)
    : ProcessDashboardView(ProcessDashboard::Services::system(), parent) {}

ProcessDashboardView::ProcessDashboardView(ProcessDashboard::Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    // Single shot, because refreshLoop() starts the timer again only after a snapshot has ended.
    m_next.setSingleShot(true);
    m_next.setInterval(kSampleIntervalMs);
    connect(&m_next, &QTimer::timeout, this, &ProcessDashboardView::refreshLoop);
    // The order matters: retranslate() and redraw() write into widgets that build() creates. With
    // no model yet, redraw() shows 0%, an empty chart and the busy bar.
    build();
    retranslate();
    redraw();
}

ProcessDashboardView::~ProcessDashboardView() = default;

void ProcessDashboardView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);

    auto* cpuCard = new VaneSurface(10, this);
    auto* cpu = new QVBoxLayout(cpuCard);
    cpu->setContentsMargins(14, 14, 14, 14);
    cpu->setSpacing(10);
    auto* header = new QHBoxLayout;
    m_cpuTitle = dashboardLabel(cpuCard, 12, QFont::Medium);
    m_cpuValue = dashboardLabel(cpuCard, 13, QFont::DemiBold);
    m_cpuValue->setFont(dashboardFont(13, QFont::DemiBold, true));
    header->addWidget(m_cpuTitle);
    header->addStretch(1);
    header->addWidget(m_cpuValue);
    cpu->addLayout(header);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    m_series = new QLineSeries(chart);
    m_series->setPen(QPen(VaneStyle::accent(palette()), 2));
    chart->addSeries(m_series);
    auto* x = new QDateTimeAxis(chart);
    x->setVisible(false);
    auto* y = new QValueAxis(chart);
    // The samples are percentages of all cores together, so the scale can stay fixed, unlike the
    // per-core figures in the list. Three ticks put labels at 0, 50 and 100.
    y->setRange(0, 100);
    y->setLabelFormat("%d");
    y->setTickCount(3);
    y->setLabelsFont(dashboardFont(8));
    y->setTitleText("CPU");
    y->setTitleFont(dashboardFont(8));
    // An axis must belong to the chart before a series can be attached to it.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The time axis is attached first because redraw() finds it as the first of the series'
    // attached axes.
    m_series->attachAxis(x);
    m_series->attachAxis(y);
    m_chartView = new QChartView(chart, cpuCard);
    m_chartView->setObjectName(QStringLiteral("cpuChart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFixedHeight(95);
    m_chartView->setStyleSheet("background: transparent");
    cpu->addWidget(m_chartView);
    m_caption = dashboardLabel(cpuCard, 10.5, QFont::Normal, true);
    cpu->addWidget(m_caption);
    outer->addWidget(cpuCard);

    auto* controls = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("processSearch"));
    m_search->setClearButtonEnabled(true);
    controls->addWidget(m_search, 1);
    auto* picker = new QWidget(this);
    picker->setFixedWidth(145);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // A button group is exclusive by default, so checking one button releases the other. That is
    // why listening to the memory button alone, further down, catches both directions of the
    // switch.
    m_sortGroup = new QButtonGroup(picker);
    m_sortCpu = new QPushButton(picker);
    m_sortMemory = new QPushButton(picker);
    for (QPushButton* b : {m_sortCpu, m_sortMemory}) {
        b->setCheckable(true);
        AccessibleControls::markOneOfMany(b);
        m_sortGroup->addButton(b);
        pickerLayout->addWidget(b);
    }
    m_sortCpu->setChecked(true);
    controls->addWidget(picker);
    outer->addLayout(controls);

    auto* listCard = new VaneSurface(10, this);
    auto* list = new QVBoxLayout(listCard);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(14, 14, 14, 14);
    m_headerName = dashboardLabel(listCard, 10.5, QFont::Medium, true);
    m_headerCpu = dashboardColumn(dashboardLabel(listCard, 10.5, QFont::Medium, true), 65);
    m_headerMemory = dashboardColumn(dashboardLabel(listCard, 10.5, QFont::Medium, true), 85);
    columns->addWidget(m_headerName);
    columns->addStretch(1);
    columns->addWidget(m_headerCpu);
    columns->addWidget(m_headerMemory);
    list->addLayout(columns);
    list->addWidget(dashboardDivider(listCard));
    m_rowsHost = new QWidget(listCard);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    list->addWidget(m_rowsHost);
    m_loadingBox = new QWidget(listCard);
    m_loading = new QProgressBar(m_loadingBox);
    // An empty range turns the bar into a busy indicator without a percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    auto* loadingBox = new QHBoxLayout(m_loadingBox);
    loadingBox->setContentsMargins(24, 24, 24, 24);
    loadingBox->addWidget(m_loading);
    list->addWidget(m_loadingBox);
    outer->addWidget(listCard);

    m_footnote = dashboardLabel(this, 11, QFont::Normal, true);
    m_footnote->setWordWrap(true);
    outer->addWidget(m_footnote);
    outer->addStretch(1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text typed while there is no model is not lost, since showEvent() reads the field when
        // it creates one.
        if (m_model) m_model->setQuery(text);
    });
    connect(m_sortMemory, &QPushButton::toggled, this, [this](bool on) {
        if (m_model) m_model->setSortByMemory(on);
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, [this] {
        retranslate();
        // The list signature does not include the language, so without clearing it the rows would
        // keep their process counts in the old one.
        m_listSignature.clear();
        redraw();
    });
}

// Runs at construction and again on each language change. The visible texts are set before the
// accessible names that are read back from them, so the lines cannot be reordered freely.
void ProcessDashboardView::retranslate() {
    m_cpuTitle->setText(locDirect("Wykorzystanie procesora", "CPU Usage"));
    // The caption is fixed text: 60 points at 3 seconds make 180 seconds. It has to be changed
    // together with ProcessDashboard::kMaxSamples or kSampleIntervalMs.
    m_caption->setText(locDirect("Ostatnie 3 minuty · próbka co 3 sekundy", "Last 3 minutes · sample every 3 seconds"));
    m_search->setPlaceholderText(locDirect("Szukaj procesu lub PID…", "Search process or PID…"));
    m_sortCpu->setText(QStringLiteral("CPU"));
    m_sortMemory->setText(locDirect("Pamięć", "Memory"));
    // The search and the chart are read by what they are: the field's hint and the card's title.
    m_search->setAccessibleName(m_search->placeholderText().remove(QString::fromUtf8("…")));
    m_chartView->setAccessibleName(m_cpuTitle->text());
    m_chartView->setAccessibleDescription(m_caption->text());
    m_sortCpu->setAccessibleName(locDirect("Sortuj", "Sort") + ": CPU");
    m_sortMemory->setAccessibleName(locDirect("Sortuj", "Sort") + ": " + m_sortMemory->text());
    m_headerName->setText(locDirect("Proces / grupa", "Process / Group"));
    m_headerCpu->setText(QStringLiteral("CPU"));
    m_headerMemory->setText(locDirect("Pamięć", "Memory"));
    m_footnote->setText(locDirect(
        "Wartości grup obejmują proces główny i jego procesy potomne. Pamięć to suma RSS, więc może obejmować "
        "współdzielone strony. CPU grupy może przekroczyć 100%, gdy pracuje wiele rdzeni.",
        "Group values include the main process and its child processes. Memory is RSS sum, so it may include "
        "shared pages. Group CPU can exceed 100% with multiple cores."));
}

void ProcessDashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back from a minimised window also sends a show event, and the model, with its
    // history, is still there then.
    if (m_model) return;
    m_model = std::make_unique<ProcessDashboard>(m_services);
    // Query and sort order are set before the signal is connected, so they cause no redraws of
    // their own; the one below covers them.
    m_model->setQuery(m_search->text());
    m_model->setSortByMemory(m_sortMemory->isChecked());
    connect(m_model.get(), &ProcessDashboard::changed, this, &ProcessDashboardView::redraw);
    m_listSignature.clear();
    redraw();
    refreshLoop();
}

void ProcessDashboardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, not from the program switching pages, so
    // sampling goes on.
    if (event->spontaneous()) return;  // minimised: the page is still in place
    m_next.stop();
    if (m_model) {
        // Disconnected first, so that nothing the model emits while it is cancelled can reach
        // redraw() during the teardown.
        disconnect(m_model.get(), nullptr, this, nullptr);
        m_model->cancel();
        m_model.reset();  // a later visit starts with an empty history
    }
}

void ProcessDashboardView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The line got a fixed colour in build() and would not follow a new palette by itself.
    if (event->type() == QEvent::PaletteChange && m_series) m_series->setPen(QPen(VaneStyle::accent(palette()), 2));
}

void ProcessDashboardView::refreshLoop() {
    // A timer tick that arrives after the page was hidden ends here, and with it the loop.
    if (!m_model) return;
    // The snapshot can end after the view is destroyed. The guarded pointer is null by then, so
    // the callback does nothing.
    QPointer<ProcessDashboardView> self(this);
    m_model->refresh([self] {
        // The pause runs from the end of one snapshot to the start of the next, so a slow snapshot
        // delays the following one instead of overlapping it.
        if (self && self->m_model) self->m_next.start();
    });
}

QString ProcessDashboardView::currentLoadText() const { return m_cpuValue->text(); }

int ProcessDashboardView::chartPointCount() const { return m_series->count(); }

// Process rows and dividers sit in the same layout as plain widgets, so the cast to QPushButton
// leaves just the group rows, in the order shown.
QList<QPushButton*> ProcessDashboardView::groupRows() const {
    QList<QPushButton*> rows;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_rows->itemAt(i)->widget())) rows << b;
    return rows;
}

void ProcessDashboardView::redraw() {
    const QList<ResourceSample> samples = m_model ? m_model->samples() : QList<ResourceSample>{};
    const double last = samples.isEmpty() ? 0.0 : samples.last().cpu;
    // Cut off, not rounded: 12.9 shows as 12%.
    m_cpuValue->setText(QString::number(static_cast<int>(std::trunc(last))) + "%");
    QList<QPointF> points;
    // A QDateTimeAxis places points by milliseconds since the epoch, so the x values must use that
    // unit.
    for (const ResourceSample& s : samples) points << QPointF(double(s.date.toMSecsSinceEpoch()), s.cpu);
    m_series->replace(points);
    if (!samples.isEmpty()) {
        auto* x = qobject_cast<QDateTimeAxis*>(m_series->attachedAxes().value(0));
        // A single sample would give the axis a range of no width, so it is stretched to one
        // second. With two or more samples the axis runs from the oldest to the newest.
        if (x) x->setRange(samples.first().date, samples.size() > 1 ? samples.last().date : samples.first().date.addSecs(1));
    }
    rebuildList();
}

void ProcessDashboardView::rebuildList() {
    // The list is cut after filtering and sorting, so a search still finds groups that would rank
    // below the last visible row.
    const QList<ResourceGroup> groups = m_model ? m_model->filtered().mid(0, kMaxRows) : QList<ResourceGroup>{};
    // This looks at all groups, not the filtered ones: a search without a match leaves an empty
    // list and does not look like loading.
    m_loadingBox->setVisible(!m_model || m_model->groups().isEmpty());
    const std::optional<qint32> open = m_model ? m_model->expanded() : std::nullopt;
    // Rebuild only when what is shown changed.
    QString signature = QString::number(open.value_or(0)) + (open ? "o" : "c");
    // The signature describes the list as text. With nothing open, group 42 "Editor" at 12.34% and
    // 1048576 bytes gives "0c|42:Editor:12.3:1048576". CPU is rounded to the one decimal shown, so
    // a move from 12.34 to 12.31 rebuilds nothing, while a change in order, memory or membership
    // does.
    for (const ResourceGroup& g : groups) {
        signature += QString("|%1:%2:%3:%4").arg(g.id).arg(g.name).arg(g.cpu(), 0, 'f', 1).arg(g.memory());
        // Processes count only for the open group; changes inside closed ones are not visible.
        if (open == g.id)
            for (const ResourceProcess& p : g.children)
                signature += QString(";%1:%2:%3").arg(p.pid).arg(p.cpu, 0, 'f', 1).arg(p.memory);
    }
    if (signature == m_listSignature) return;
    m_listSignature = signature;

    // takeAt() hands over the layout item, which is deleted at once, while its widget lives until
    // control returns to the event loop. Hiding the widget straight away keeps old rows from
    // showing among the new ones.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // the click that caused this may come from inside it
        }
        delete item;
    }
    const bool isPolish = LocalizationManager::shared().isPolish();
    for (const ResourceGroup& g : groups) {
        const bool isOpen = open == g.id;
        auto* row = new QPushButton(m_rowsHost);
        // The row carries its group id as object name, "-1" for the System group.
        row->setObjectName(QString::number(g.id));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setAccessibleName(g.name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 14, 14, 14);
        line->setSpacing(8);
        QLabel* chevron = PanelWidgets::symbol(isOpen ? "chevron.down" : "chevron.right", 9, PanelWidgets::Tone::secondary, row);
        chevron->setFixedWidth(10);
        line->addWidget(chevron);
        auto* names = new QVBoxLayout;
        names->setSpacing(3);
        auto* name = dashboardLabel(row, 12, QFont::Medium);
        name->setText(g.name);
        auto* count = dashboardLabel(row, 10, QFont::Normal, true);
        count->setText(ProcessDashboard::processCountText(int(g.children.size()), isPolish));
        names->addWidget(name);
        names->addWidget(count);
        line->addLayout(names);
        line->addStretch(1);
        auto* cpu = dashboardColumn(dashboardLabel(row, 11), 65);
        cpu->setFont(dashboardFont(11, QFont::Normal, true));
        cpu->setText(DisplayFormat::decimal(g.cpu(), 1) + QLatin1Char('%'));
        auto* memory = dashboardColumn(dashboardLabel(row, 11), 85);
        memory->setFont(dashboardFont(11, QFont::Normal, true));
        memory->setText(bytes(g.memory()));
        line->addWidget(cpu);
        line->addWidget(memory);
        // The labels cover much of the button, so mouse events must pass through them for the
        // whole row to act as one target. This has to come after the last label is added.
        for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button takes its size from its own text and icon, not from a layout placed inside
        // it. These rows have no button text, so without this they would be too low for their
        // labels.
        row->setMinimumHeight(line->sizeHint().height());
        // The handler runs long after the loop, when g is gone, so it captures a copy of the id.
        const qint32 id = g.id;
        connect(row, &QPushButton::clicked, this, [this, id] {
            // Which group is open is kept in the model, not in the row, so it outlives the rows
            // that each rebuild replaces.
            if (m_model) m_model->toggleExpanded(id);
        });
        m_rows->addWidget(row);
        if (isOpen) {
            for (const ResourceProcess& p : g.children) {
                auto* child = new QWidget(m_rowsHost);
                auto* h = new QHBoxLayout(child);
                // The left side is indented to mark the process as part of the group, while the
                // right margin of 14 matches the group rows and keeps the number columns aligned.
                h->setContentsMargins(32, 0, 14, 10);
                auto* pid = dashboardLabel(child, 10, QFont::Normal, true);
                pid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
                pid->setText(QString::asprintf("%d", p.pid));
                pid->setFixedWidth(55);
                auto* pname = dashboardLabel(child, 10.5, QFont::Normal, true);
                pname->setText(p.name);
                auto* pcpu = dashboardColumn(dashboardLabel(child, 10.5, QFont::Normal, true), 65);
                pcpu->setText(DisplayFormat::decimal(p.cpu, 1) + QLatin1Char('%'));
                auto* pmem = dashboardColumn(dashboardLabel(child, 10.5, QFont::Normal, true), 85);
                pmem->setText(bytes(p.memory));
                h->addWidget(pid);
                h->addWidget(pname);
                h->addStretch(1);
                h->addWidget(pcpu);
                h->addWidget(pmem);
                m_rows->addWidget(child);
            }
        }
        // The divider gets a widget of its own for its side margins. The cleanup loop above
        // deletes widgets, so a bare layout added here would leave its line behind at the next
        // rebuild.
        auto* rule = new QWidget(m_rowsHost);
        auto* ruleLayout = new QHBoxLayout(rule);
        ruleLayout->setContentsMargins(14, 0, 14, 0);
        ruleLayout->addWidget(dashboardDivider(rule));
        m_rows->addWidget(rule);
    }
}
