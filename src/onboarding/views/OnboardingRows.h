#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class OnboardingModel;
struct OnboardingChoices;

// The pieces every wizard page is built from: a rounded group of rows, switch rows with a title
// and an optional detail, hairlines between rows, note lines and push buttons. A row shows the
// model's value and writes through the setter; it follows the model's changed() by itself.
namespace OnboardingRows {

// A rounded card; rows added with addRow() get a hairline between them.
class Group : public QWidget {
    Q_OBJECT
public:
    explicit Group(QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QVBoxLayout* box() const { return m_box; }

private:
    QVBoxLayout* m_box = nullptr;
    int m_rows = 0;
};

struct Binding {
    Binding(std::function<bool()> get, std::function<void(bool)> set, std::function<bool()> disabled = {})
        : get(std::move(get)), set(std::move(set)), disabled(std::move(disabled)) {}
    std::function<bool()> get;
    std::function<void(bool)> set;
    std::function<bool()> disabled;  // none: never disabled
};

// A switch row; the title and detail are produced on each change so they follow the language
// and the values they quote.
class OptionRow : public QWidget {
    Q_OBJECT
public:
    OptionRow(OnboardingModel& model, std::function<QString()> title, std::function<QString()> detail,
              Binding binding, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_toggle; }
    QLabel* detailLabel() const { return m_detail; }
    void refresh();

private:
    std::function<QString()> m_titleText;
    std::function<QString()> m_detailText;
    Binding m_binding;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QCheckBox* m_toggle = nullptr;
};

QWidget* divider(QWidget* parent = nullptr);
QLabel* hint(const QString& text, QWidget* parent = nullptr);
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);
// A semibold title line.
QLabel* heading(const QString& text, qreal pointSize, QWidget* parent = nullptr);
QLabel* wrapped(const QString& text, qreal pointSize, bool secondary, QWidget* parent = nullptr);
QPushButton* button(const QString& text, bool prominent, QWidget* parent = nullptr);
// The stage a page's demonstration stands on; empty until the demos are built.
QWidget* stage(int height, QWidget* parent = nullptr);

// A text in both languages, produced when shown so that it follows the language.
std::function<QString()> text(const char* pl, const char* en);
// A switch row bound to one Bool of the working copies.
OptionRow* choiceRow(OnboardingModel& model, const char* pl, const char* en, std::function<QString()> detail,
                     bool OnboardingChoices::*field, std::function<bool()> disabled = {});
// The switch of the CPU, memory and disk gauges.
OptionRow* gaugesRow(OnboardingModel& model, const char* pl, const char* en, std::function<QString()> detail);
// Gives a page a vertical layout without margins; add() appends to it.
void stack(QWidget* page, int spacing);
QWidget* column(QWidget* parent, int spacing);
void add(QWidget* page, QWidget* child);
QWidget* card(QWidget* parent, int radius = 20);
// A path under the home folder written from "~".
QString tilde(const QString& path);

}  // namespace OnboardingRows
