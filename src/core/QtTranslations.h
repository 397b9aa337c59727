#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTranslator>

class LocalizationManager;

// Qt's own texts (a file chooser's "Look in:", a message box's buttons, a text field's menu) in
// the interface language: Qt's Polish catalogue is installed while the interface is Polish and
// taken out for English, which is the language Qt's texts are written in. The catalogue is read
// once, off the main thread; a missing one (the package of Qt's translations not installed) leaves
// Qt's texts in English and is logged.
class QtTranslations : public QObject {
    Q_OBJECT
public:
    explicit QtTranslations(LocalizationManager& localization, const QString& directory = defaultDirectory(),
                            QObject* parent = nullptr);
    ~QtTranslations() override;

    // Where Qt's catalogues are installed (Debian: /usr/share/qt6/translations).
    static QString defaultDirectory();
    static constexpr const char* kPolishCatalogue = "qtbase_pl.qm";

    // Whether Qt's Polish texts are installed in the application now.
    bool isInstalled() const { return m_installed; }

signals:
    // The catalogue has been read (or found missing) and the language applied.
    void ready();

private:
    void apply(bool polish);

    QByteArray m_catalogue;  // the translator reads its texts from these bytes; kept while it lives
    QTranslator m_translator;
    bool m_read = false;
    bool m_loaded = false;
    bool m_installed = false;
};
