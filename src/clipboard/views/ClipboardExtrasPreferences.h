#pragma once

#include "clipboard/ClipboardExtras.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class ShortcutRecorder;

// The clipboard extras section of the clipboard settings page: clean links, automatic clearing,
// clearing on lock and sleep, and the plain-text paste shortcut. Every control writes the whole
// configuration back once, so the extras store and apply it per edit; rows hidden behind a switch
// keep their values. Made anew from the extras' values whenever they or the language change, the
// focus kept on the control it was on.
class ClipboardExtrasPreferences : public QWidget {
    Q_OBJECT
public:
    // pasteAvailable: whether a synthetic paste can be sent in this session.
    ClipboardExtrasPreferences(ClipboardExtras& extras, std::function<bool()> pasteAvailable,
                               QWidget* parent = nullptr);

    // The controls by the configuration field they edit ("cleanLinks", "autoClearSeconds", ...);
    // none while hidden.
    QWidget* control(const QString& field) const;

signals:
    // The section was made anew: its controls are new widgets, at the end of the window's Tab order.
    void rebuilt();

private:
    void rebuild();
    void edit(const std::function<void(ClipboardExtrasConfiguration&)>& change);

    ClipboardExtras& m_extras;
    std::function<bool()> m_pasteAvailable;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QHash<QString, QWidget*> m_controls;
};
