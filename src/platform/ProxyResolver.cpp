#include "platform/ProxyResolver.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace sorvane::platform::ProxyResolver {

namespace {

// A new resolver for each lookup: the GNOME resolver notices setting changes only
// through the main context it was made in, and this one lives for one call.
GProxyResolver* makeResolver()
{
    GProxyResolver* fallback = g_proxy_resolver_get_default();   // also loads GIO's modules
    GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
    GIOExtension* gnome = point ? g_io_extension_point_get_extension_by_name(point, "gnome") : nullptr;
    if (gnome)
        return G_PROXY_RESOLVER(g_object_new(g_io_extension_get_type(gnome), nullptr));
    return fallback ? G_PROXY_RESOLVER(g_object_ref(fallback)) : nullptr;
}

struct Pending {
    bool done = false;
    gchar** proxies = nullptr;
};

std::optional<QStringList> askGio(const QString& url, int timeoutMs)
{
    // A private main context on this thread: the resolver may talk to its PAC
    // helper over D-Bus, and the time limit is a source of the same context.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::optional<QStringList> result;
    if (GProxyResolver* resolver = makeResolver()) {
        GCancellable* cancellable = g_cancellable_new();
        Pending pending;
        const QByteArray uri = url.toUtf8();
        g_proxy_resolver_lookup_async(
            resolver, uri.constData(), cancellable,
            [](GObject* source, GAsyncResult* answer, gpointer data) {
                auto* state = static_cast<Pending*>(data);
                state->proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), answer, nullptr);
                state->done = true;
            },
            &pending);
        GSource* limit = g_timeout_source_new(guint(qMax(timeoutMs, 1)));
        g_source_set_callback(
            limit,
            [](gpointer data) -> gboolean {
                g_cancellable_cancel(G_CANCELLABLE(data));
                return G_SOURCE_REMOVE;
            },
            cancellable, nullptr);
        g_source_attach(limit, context);
        while (!pending.done)
            g_main_context_iteration(context, TRUE);
        g_source_destroy(limit);
        g_source_unref(limit);
        if (pending.proxies) {
            QStringList proxies;
            for (gchar** entry = pending.proxies; *entry; ++entry)
                proxies << QString::fromUtf8(*entry);
            g_strfreev(pending.proxies);
            if (!proxies.isEmpty())
                result = proxies;
        }
        g_object_unref(cancellable);
        g_object_unref(resolver);
    }
    // What the resolver left queued in the context goes with it.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

} // namespace

std::optional<QStringList> lookup(const QString& url, int timeoutMs)
{
    if (const std::optional<Lookup> replaced = detail::lookupSlot().get())
        return (*replaced)(url, timeoutMs);
    return askGio(url, timeoutMs);
}

Substitutable<Lookup>& detail::lookupSlot()
{
    static Substitutable<Lookup> slot;
    return slot;
}

} // namespace sorvane::platform::ProxyResolver
