#pragma once

#include "agents/AIAgentKind.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <optional>

// Finds and keeps the provider logos ("provider-<raw value>.png"). Only logos that loaded are
// kept; a missing or unreadable file is looked for again on the next request. Main thread.
class AgentProviderLogoStore {
public:
    // The folders searched in order; the shared store searches the program's resources.
    explicit AgentProviderLogoStore(QStringList folders);
    static AgentProviderLogoStore& shared();

    std::optional<QImage> image(AIAgentKind kind);
    // Claude and Antigravity keep their colours; the Codex logo is a mask in the text colour.
    static bool isTemplate(AIAgentKind kind);
    // The symbol drawn when no logo is found.
    static QString fallbackSymbol(AIAgentKind kind);

private:
    QStringList m_folders;
    QHash<AIAgentKind, QImage> m_images;
};

// A provider's logo in a square of `size`, or its symbol when there is no logo. The ring or the
// text beside it names the agent.
class AgentProviderIcon : public QWidget {
    Q_OBJECT
public:
    AgentProviderIcon(AIAgentKind kind, qreal size, QWidget* parent = nullptr,
                      AgentProviderLogoStore* store = nullptr);

    AIAgentKind kind() const { return m_kind; }
    QSize sizeHint() const override;
    // Draws the icon into `rect`: the logo fitted without stretching, or the symbol.
    static void paint(QPainter& painter, const QRectF& rect, AIAgentKind kind, const QPalette& palette,
                      AgentProviderLogoStore& store);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentProviderLogoStore& store() const;

    AIAgentKind m_kind;
    qreal m_size;
    AgentProviderLogoStore* m_store;
};
