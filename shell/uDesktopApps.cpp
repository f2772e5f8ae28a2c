// GIO's headers name a structure member "signals", which Qt defines as a keyword: they come first, alone.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "uDesktopApps.h"

#include <QByteArray>
#include <QFile>
#include <memory>

namespace brs {

namespace {

// Drops one GObject reference when the owning pointer goes. unique_ptr skips the deleter for null,
// so a failed GIO lookup can be held and tested like any other result.
struct TObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using TGioPtr = std::unique_ptr<T, TObjectUnref>;

struct TListFree {
    // Frees the list's nodes and also drops the reference held on each element, so an entry taken
    // from the list must not outlive it.
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using TAppList = std::unique_ptr<GList, TListFree>;

// GIO may give null for a missing string, such as the ID of an application without one; that
// becomes an empty QString.
QString Utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

TDesktopApp Describe(GAppInfo* app)
{
    TDesktopApp described;
    described.Id = Utf8(g_app_info_get_id(app));
    described.Name = Utf8(g_app_info_get_name(app));
    described.Executable = QFile::decodeName(g_app_info_get_executable(app));
    described.CommandLine = QString::fromLocal8Bit(g_app_info_get_commandline(app));
    return described;
}

}  // namespace

std::optional<TDesktopApp> DefaultDesktopApp(const QString& MimeType)
{
    if (MimeType.isEmpty()) return std::nullopt;
    // FALSE also accepts applications that take only local paths, not URIs.
    const TGioPtr<GAppInfo> app(g_app_info_get_default_for_type(MimeType.toUtf8().constData(), FALSE));
    if (!app) return std::nullopt;
    return Describe(app.get());
}

std::vector<TDesktopApp> RecommendedDesktopApps(const QString& MimeType)
{
    std::vector<TDesktopApp> apps;
    if (MimeType.isEmpty()) return apps;
    const TAppList list(g_app_info_get_recommended_for_type(MimeType.toUtf8().constData()));
    // Describe copies the strings, so the results stay valid after the list is freed. An empty
    // GList is null and skips the loop.
    for (GList* item = list.get(); item; item = item->next) apps.push_back(Describe(G_APP_INFO(item->data)));
    return apps;
}

bool LaunchDesktopEntry(const QString& Entry, const QString& FileName, QString& Error)
{
    const QByteArray entry = QFile::encodeName(Entry);
    // A slash decides the lookup: "viewer.desktop" is searched as an ID, "/tmp/viewer.desktop" is
    // opened as a file.
    const TGioPtr<GDesktopAppInfo> app(Entry.contains(QLatin1Char('/'))
                                           ? g_desktop_app_info_new_from_filename(entry.constData())
                                           : g_desktop_app_info_new(Entry.toUtf8().constData()));
    if (!app) {
        Error = QStringLiteral("no readable desktop entry");
        return false;
    }
    const TGioPtr<GFile> file(g_file_new_for_path(QFile::encodeName(FileName).constData()));
    // A one-node list on the stack that borrows the file's reference, so it must not be passed to
    // a GLib list-freeing call.
    GList files{file.get(), nullptr, nullptr};
    GError* error = nullptr;
    if (g_app_info_launch(G_APP_INFO(app.get()), &files, nullptr, &error)) return true;
    // The message is copied before g_clear_error frees it.
    Error = error ? Utf8(error->message) : QStringLiteral("not started");
    g_clear_error(&error);
    return false;
}

}  // namespace brs
