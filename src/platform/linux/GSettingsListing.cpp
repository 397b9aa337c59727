#include "platform/linux/GSettingsListing.h"

// GIO's D-Bus introspection records name a member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace GSettingsListing {

QByteArray list(const QStringList& schemas) {
    QByteArray out;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not ours to free
    if (!source) return out;
    for (const QString& name : schemas) {
        const QByteArray schemaName = name.toUtf8();
        // Looked up first: GSettings aborts the process for a schema that is not installed.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaName.constData(), TRUE);
        if (!schema) continue;
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar** keys = g_settings_schema_list_keys(schema);
        for (gchar** key = keys; key && *key; ++key) {
            GVariant* value = g_settings_get_value(settings, *key);
            gchar* text = g_variant_print(value, TRUE);
            out += schemaName + ' ' + QByteArray(*key) + ' ' + QByteArray(text) + '\n';
            g_free(text);
            g_variant_unref(value);
        }
        g_strfreev(keys);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
    }
    return out;
}

}  // namespace GSettingsListing
