#pragma once

#include "ui/FittingLabel.h"

// A plain-text label that never grows past `maxLines` lines: the text is wrapped at word
// boundaries into at most that many lines for the width it gets, and what does not fit is cut
// with an ellipsis (at the end, or in the middle of the last line, which keeps the end of a
// path). fullText() keeps
// the whole text; the caller puts it in the tool tip.
class ElidedLabel : public FittingLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, int maxLines, Qt::TextElideMode mode, QWidget* parent = nullptr);

    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    int maxLines() const { return m_maxLines; }
    // A word wider than a whole line is cut with an ellipsis where it stands, never broken over
    // two lines (a version or a name of one piece); off by default, where a long path may break.
    void setWholeWords(bool whole);

    // The lines shown for a width, pure: at most maxLines, the last one cut when text remains.
    static QStringList fitLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines,
                                Qt::TextElideMode mode, bool wholeWords = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QStringList linesFor(int width) const override;

private:
    QString m_fullText;
    int m_maxLines;
    Qt::TextElideMode m_mode;
    bool m_wholeWords = false;
};
