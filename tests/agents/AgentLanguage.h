#pragma once

#include "core/Localization.h"
#include "platform/Platform.h"
#include "support/FakeDefaults.h"

// Sets the interface language for one test and restores the process-wide state afterwards.
class ScopedAppLanguage {
public:
    explicit ScopedAppLanguage(AppLanguage language) {
        Platform services;
        services.defaults = &m_defaults;
        Platform::install(services);
        LocalizationManager::resetShared();
        LocalizationManager::shared().setLanguage(language);
    }
    ~ScopedAppLanguage() {
        LocalizationManager::shared().setLanguage(AppLanguage::Polish);
        LocalizationManager::resetShared();
        Platform::install({});
    }

private:
    FakeDefaults m_defaults;
};
