#include "app/ContentView.h"

#include <QLabel>
#include <QVBoxLayout>

ContentView::ContentView(AppState*, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Tolvane"));
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    setMinimumSize(320, 200);
}
