#pragma once

#include "ui/FittingLabel.h"

// A server's address (user@host:port, `serverAddressText`) shown whole: on one line where it fits,
// else the user on a line and the host over the next ones, broken after a "." or a "-" and before
// ":" (in an IPv6 literal after a ":", its "]" kept with the port), never cut with an ellipsis, since an
// address cut in its middle ("administrator@1…1.100.200:22022") reads as another one. A part
// wider than the label's narrowest width is broken where the line ends. The whole address is the
// plain-text tool tip and the accessible name.
class ServerAddressLabel : public FittingLabel {
    Q_OBJECT
public:
    // The narrowest the label asks for, unless its widest part is narrower.
    static constexpr int kNarrowestWidth = 180;
    // In the system's monospace font, in the secondary tone.
    static constexpr qreal kPointSize = 11;

    ServerAddressLabel(const QString& address, QWidget* parent = nullptr);

    const QString& address() const { return m_address; }

    // The lines shown for a width, pure: each line as many whole parts as fit, the address whole.
    static QStringList fitLines(const QString& address, const QFontMetrics& metrics, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QStringList linesFor(int width) const override;

private:
    QString m_address;
};
