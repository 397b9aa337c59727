#include "platform/linux/GSettingsListing.h"

// GIO's D-Bus introspection records name a member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QFileInfo>
#include <QtGlobal>

#include <mutex>

namespace GSettingsListing {

namespace {

// Whether the session bus has an address GIO finds without starting a bus of its own.
bool sessionBusKnown() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return !address.startsWith("disabled:");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// dconf follows changes on GIO's shared session connection, which by default sends the process
// SIGTERM when the bus goes: a bus that ends alone must not end the program. Taken here first
// (and kept), so the connection dconf gets is this one.
void keepRunningWithoutTheBus() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!sessionBusKnown()) return;
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
            g_dbus_connection_set_exit_on_close(bus, FALSE);  // never unreferenced: it stays shared
    });
}

}  // namespace

QByteArray list(const QStringList& schemas) {
    keepRunningWithoutTheBus();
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
