#pragma once

// Text from outside the program that Qt would take as markup: a bold tag, and an image whose
// file Qt would open to lay the text out. The image is a small file of the test's own, watched
// through inotify, so a regression shows as an open of that file rather than as a read of
// /dev/zero that never ends.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/inotify.h>
#include <unistd.h>

class OutsideTextProbe {
public:
    OutsideTextProbe() : m_dir(QDir::tempPath() + "/probe-XXXXXX") {
        m_path = m_dir.path() + "/i.png";
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(m_path);
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) inotify_add_watch(m_fd, QFile::encodeName(m_path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OutsideTextProbe() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OutsideTextProbe(const OutsideTextProbe&) = delete;
    OutsideTextProbe& operator=(const OutsideTextProbe&) = delete;

    // The texts to feed in, each to be shown exactly as written.
    QStringList texts() const {
        return {QStringLiteral("<b>x</b>"), QStringLiteral("<img src=\"%1\">").arg(m_path)};
    }
    // Whether anything opened or read the image since the last call.
    bool fileWasOpened() {
        if (m_fd < 0) return false;
        char buffer[4096];
        bool seen = false;
        while (::read(m_fd, buffer, sizeof buffer) > 0) seen = true;
        return seen;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
};

// The labels and tooltips under `root` that show `text` as markup, described for a failure
// message; empty when every one shows it as written. A label that shows it must be plain text
// and hold it unchanged; a tooltip holding it raw must not look like rich text.
inline QStringList showsAsMarkup(const QWidget* root, const QString& text) {
    QStringList found;
    auto describe = [](const QWidget* w) {
        return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    };
    QList<const QWidget*> widgets{root};
    for (const QWidget* w : root->findChildren<QWidget*>()) widgets << w;
    for (const QWidget* w : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(w);
            label && label->text().contains(text) && label->textFormat() != Qt::PlainText)
            found << describe(w) + " label in format " + QString::number(label->textFormat());
        if (w->toolTip().contains(text) && Qt::mightBeRichText(w->toolTip()))
            found << describe(w) + " tooltip";
    }
    return found;
}

// Whether some label under `root` shows `text` (as written).
inline bool showsText(const QWidget* root, const QString& text) {
    QList<const QLabel*> labels;
    if (const auto* label = qobject_cast<const QLabel*>(root)) labels << label;
    for (const QLabel* label : root->findChildren<QLabel*>()) labels << label;
    for (const QLabel* label : labels)
        if (label->text().contains(text)) return true;
    return false;
}
