/*
 * Builds the labels, buttons and dividers that panel pages are made of, and takes them apart
 * again. A symbol's name lives in the widget's "symbol" property and its colour in the widget's
 * palette, so setTone only has to change the palette. A symbol label reads both each time it
 * paints, while a button holds a ready-made icon and needs a helper object that makes the icon
 * again when the palette or style changes. Symbol sizes follow the label's font, or a pixel size
 * given for a button.
 */
#include "ui/PanelWidgets.h"

#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"
#include "ui/PlainText.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>

namespace {

// Draws the symbol named by its "symbol" property in its foreground colour, so tone and palette
// changes made after it was built reach the drawing. With text, the symbol stands before it.
class SymbolLabel : public QLabel {
public:
    // The margins depend on whether there is text, so they are fitted last. The font here is still
    // the inherited one; styled() sets the real one afterwards and changeEvent fits the margins
    // again.
    SymbolLabel(const QString& name, const QString& text, QWidget* parent) : QLabel(parent) {
        setProperty("symbol", name);
        setTextFormat(Qt::PlainText);
        setText(text);
        fitMargins();
    }

    QSize sizeHint() const override {
        if (!text().isEmpty()) return QLabel::sizeHint();
        const int side = symbolSide();
        // One spare pixel on each side: a font of 11 pixels asks for 13 by 13.
        return {side + 2, side + 2};
    }
    QSize minimumSizeHint() const override { return text().isEmpty() ? sizeHint() : QLabel::minimumSizeHint(); }

protected:
    // The symbol is as large as the font, so a new font needs a new left margin, or the text would
    // start under the symbol or too far from it.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) fitMargins();
        QLabel::changeEvent(event);
    }
    // QLabel draws the text inside the contents margins first; the symbol then goes into the strip
    // that fitMargins left free on the left.
    void paintEvent(QPaintEvent* event) override {
        if (!text().isEmpty()) QLabel::paintEvent(event);
        const int side = symbolSide();
        // Only the enabled state picks the colour group: a window that merely loses activation
        // keeps the Active colour.
        const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
        const QPixmap drawing = SymbolIcons::pixmap(property("symbol").toString(), side, colour, devicePixelRatioF());
        if (drawing.isNull()) return;
        QRect at;
        if (text().isEmpty()) {
            at = QStyle::alignedRect(layoutDirection(), alignment(), QSize(side, side), rect());
        } else {
            // Before the first line of the text.
            const QRect content = contentsRect();
            const int lineHeight = fontMetrics().height();
            // Unwrapped, vertically centred text has its line in the middle: with 31 pixels of
            // content and a line of 15, it starts 8 down. Otherwise the line is taken to start at
            // the top of the content.
            const int top = (alignment() & Qt::AlignVCenter) && wordWrap() == false
                                ? content.top() + (content.height() - lineHeight) / 2
                                : content.top();
            // With a symbol of 11 and a line of 15, the left margin is 11 + 5 = 16, so the symbol
            // starts 16 pixels before the text and sits 2 below the top of the line.
            at = QRect(content.left() - side - kGap, top + (lineHeight - side) / 2, side, side);
        }
        QPainter(this).drawPixmap(at, drawing);
    }

private:
    static constexpr int kGap = 5;
    // Resolves the font to real pixels, since fonts here are set in points, and never goes below
    // 8.
    int symbolSide() const { return qMax(8, QFontInfo(font()).pixelSize()); }
    void fitMargins() {
        if (text().isEmpty()) setContentsMargins(0, 0, 0, 0);
        else setContentsMargins(symbolSide() + kGap, 0, 0, 0);
    }
};

// Keeps a button's symbol icon in the button's text colour.
class ButtonSymbol : public QObject {
public:
    // The button owns this object, so both go together. setButtonSymbol finds it again by the
    // object name, which must stay the same in both places.
    ButtonSymbol(QAbstractButton* button, int size) : QObject(button), m_button(button), m_size(size) {
        setObjectName(QStringLiteral("buttonSymbol"));
        button->installEventFilter(this);
    }
    void setSize(int size) { m_size = size; }
    // The icon is drawn in one fixed colour, so each change of name, size or palette needs another
    // call. The name is read from the property, which must be set before.
    void apply() {
        const QString name = m_button->property("symbol").toString();
        const QColor colour = m_button->palette().color(QPalette::Active, QPalette::ButtonText);
        m_button->setIcon(SymbolIcons::icon(name, colour, m_size));
        m_button->setIconSize(QSize(m_size, m_size));
    }

protected:
    // Only watches: the event still goes on to the button.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* m_button;
    int m_size;
};

}  // namespace

namespace PanelWidgets {

// Works from the widget's present WindowText colour and writes the result to ButtonText too, so
// labels and buttons take a tone alike. Tertiary sets the opacity to 0.4 whatever it was before.
void setTone(QWidget* widget, Tone tone) {
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    if (tone == Tone::secondary) color = VaneStyle::secondary(palette);
    if (tone == Tone::tertiary) color.setAlphaF(0.4);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    // Assistive technology reads a widget's tooltip as its description, markup and all: it gets the
    // plain text, unless the widget was given a description of its own.
    const char* const kPlainToolTip = "plainToolTip";
    const QString description = widget->accessibleDescription();
    // A description equal to the last tooltip stored came from here and may be replaced: after
    // "Copy", the tooltip "Copied" replaces the description "Copy", but a description set
    // elsewhere to other words stays. The property is therefore updated only after this
    // comparison.
    if (description != text && (description.isEmpty() || description == widget->property(kPlainToolTip).toString()))
        widget->setAccessibleDescription(text);
    widget->setProperty(kPlainToolTip, text);
}

namespace {
QLabel* styled(QLabel* label, qreal pointSize, QFont::Weight weight, Tone tone) {
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    setTone(label, tone);
    return label;
}
}  // namespace

QLabel* label(const QString& text, qreal pointSize, QFont::Weight weight, Tone tone, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    return styled(result, pointSize, weight, tone);
}

QLabel* symbol(const QString& name, qreal pointSize, Tone tone, QWidget* parent) {
    QLabel* result = styled(new SymbolLabel(name, QString(), parent), pointSize, QFont::Normal, tone);
    result->setAlignment(Qt::AlignCenter);
    return result;
}

QLabel* symbolLabel(const QString& name, const QString& text, qreal pointSize, QFont::Weight weight, Tone tone,
                    QWidget* parent) {
    return styled(new SymbolLabel(name, text, parent), pointSize, weight, tone);
}

void setButtonSymbol(QAbstractButton* button, const QString& name, int size) {
    // ButtonSymbol has no Q_OBJECT, so it cannot be searched for by its own type. The cast relies
    // on no other direct child of the button bearing this name.
    auto* keeper = static_cast<ButtonSymbol*>(
        button->findChild<QObject*>(QStringLiteral("buttonSymbol"), Qt::FindDirectChildrenOnly));
    if (name.isEmpty()) {
        // The helper goes first, and its event filter with it, so no later palette change can
        // bring the icon back. Deleting null does nothing when there was no symbol.
        delete keeper;
        button->setProperty("symbol", QVariant());
        button->setIcon(QIcon());
        return;
    }
    // An existing helper is reused, so a button has one filter however often its symbol changes.
    // The property is written before apply() because apply() reads the name from it.
    if (!keeper) keeper = new ButtonSymbol(button, size);
    keeper->setSize(size);
    button->setProperty("symbol", name);
    keeper->apply();
}

QToolButton* symbolButton(const QString& name, const QString& accessibleName, int width, int height, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Leaves about 5 pixels around the symbol, within 10 to 16: a 28 by 24 button gets 14, an 18
    // by 18 one gets 10, and a 40 by 40 one gets 16.
    setButtonSymbol(button, name, qBound(10, qMin(width, height) - 10, 16));
    button->setAccessibleName(accessibleName);
    button->setFixedSize(width, height);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* textButton(const QString& text, qreal pointSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(PlainText::buttonText(text));
    QFont font = button->font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Once the parent is cleared, only the deferred deletion frees the widget. Pointers to it stay
// valid until control is back in the event loop.
void retire(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayout(QLayout* layout) {
    // takeAt hands over the item, which is separate from the widget it places, so the item is
    // deleted here at once while the widget is retired.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) retire(w);
        delete item;
    }
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName("divider");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain line frame is drawn in the WindowText colour, so the faint tint goes there.
    palette.setColor(QPalette::WindowText, VaneStyle::primary(palette, 0.1));
    line->setPalette(palette);
    return line;
}

}  // namespace PanelWidgets
