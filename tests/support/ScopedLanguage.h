#pragma once

#include "app/Localization.h"
#include "platform/Platform.h"
#include "support/FakeDefaults.h"

// The program's texts in one language for the life of the object, on defaults of its own when no
// platform is installed.
class ScopedLanguage {
public:
    explicit ScopedLanguage(AppLanguage language) {
        if (!Platform::current().defaults) {
            Platform services;
            services.defaults = &m_defaults;
            Platform::install(services);
            m_installed = true;
        }
        LocalizationManager::resetShared();
        LocalizationManager::shared().setLanguage(language);
    }
    ~ScopedLanguage() {
        LocalizationManager::resetShared();
        if (m_installed) Platform::install({});
    }

private:
    FakeDefaults m_defaults;
    bool m_installed = false;
};
