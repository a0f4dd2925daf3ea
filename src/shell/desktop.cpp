// The window module: GTK 3, WebKitGTK 4.1 and AppIndicator, built as a shared object of its own
// that the program opens when there is a display (see desktop.h). Everything but the entry point
// is hidden, so the module exports one symbol and shares no state with the program.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "shell/desktop.h"
#include "shell/downloads.h"

namespace sembrani::shell {

namespace {

void on_tray_menu_event(std::string_view id);
std::string main_view_uri();

// The shell's state; created and used on the main thread only.
struct Shell {
  DesktopOptions options;
  std::string origin;  // scheme://host:port of the local server; the main view stays on it
  fs::path download_dir;
  // Closing hides this window instead of destroying it, so the pointer stays valid once open_shell
  // has set it.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Shared by the main view and the views on_create makes, so a setting changed here reaches both.
  WebKitSettings* settings = nullptr;
  AppIndicator* indicator = nullptr;
  // Goes up in on_related_ready and down when such a window is destroyed; a view that has been
  // created but not yet shown is not counted.
  int related_windows = 0;
  // Set once the first local page has been reported, so later loads do not call the painted hook
  // again.
  bool painted = false;
};

// Null until open_shell has opened the display. The signal handlers use it unchecked, since they
// are connected after it is set; the operations that check it can be called before that.
Shell* g_shell = nullptr;
// Says that work may be posted, not that gtk_main is already running: open_shell sets it as its
// last step, so a thread that reads true finds the window, view and tray built.
std::atomic<bool> g_loop_running{false};

std::string origin_of(const std::string& uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return {};
  auto path = uri.find_first_of("/?#", scheme_end + 3);
  return uri.substr(0, path);
}

bool is_local(const std::string& uri) {
  if (origin_of(uri) == g_shell->origin) return true;
  // Blob URLs carry the origin that created them: blob:http://127.0.0.1:3864/<uuid>.
  if (uri.starts_with("blob:")) return origin_of(uri.substr(5)) == g_shell->origin;
  // These addresses name no server, so the origin test cannot match them. Without this line a
  // blank window that the page opens to write into would be refused.
  return uri == "about:blank" || uri.starts_with("about:") || uri.starts_with("data:");
}

bool is_web_link(const std::string& uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

// The one way a link leaves the program. The hook in the options replaces the system's handler
// entirely, but the scheme test comes first and holds for both.
void open_external(const std::string& uri) {
  if (!is_web_link(uri)) return;  // file:, javascript: and the like never leave the program
  if (g_shell->options.open_external) {
    g_shell->options.open_external(uri);
    return;
  }
  // A launch that fails just has its error freed; the caller is not told, and the view stays where
  // it was.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) && error)
    g_error_free(error);
}

// Returns a copy, because the string WebKit gives belongs to the request. A missing request or
// address becomes "", which on_create treats as a blank window.
std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Compares the first 10 characters, the length of "attachment", without regard to case, so
// "Attachment; filename=a.pdf" counts and "inline" does not. A response may have no HTTP headers,
// for instance when it did not come over HTTP; that is no attachment.
bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// WebKit asks here before a navigation, before a new window and once a response's headers are
// known. TRUE means the decision has been made here; FALSE leaves it to WebKit's default, which is
// to go on. A link elsewhere therefore needs both steps: open_external hands it over, and ignore
// stops the view from loading it as well.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    // Two cases become downloads: a type WebKit cannot display, and an attachment that would
    // replace the page in the main frame. A displayable attachment inside a subframe is left to
    // WebKit.
    if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
        (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) &&
         is_attachment(response))) {
      // Turns the response into a WebKitDownload, which the context then announces to
      // on_download_started.
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  std::string uri = request_uri(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (is_local(uri)) return FALSE;  // goes on to "create"
    open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The views never leave the local origin: a link elsewhere goes to the user's browser.
  (void)view;
  if (!is_local(uri)) {
    open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Allows clipboard access and denies other requests, such as location or notifications. TRUE tells
// WebKit that the request has been answered, so its default handling does not run.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

// TRUE on both paths keeps WebKit from showing its own print dialog after the hook or the one run
// here.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  if (g_shell->options.print) {
    g_shell->options.print();
    return TRUE;
  }
  // The dialog belongs to the window that holds the printing view, which may be a related one. A
  // view not yet in a window is its own toplevel and fails the GTK_IS_WINDOW test, so the dialog
  // then gets no parent.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  return TRUE;
}

// Declared ahead because on_create connects the new view through it, while connect_view itself
// connects on_create.
void connect_view(WebKitWebView* view);

// WebKit emits "ready-to-show" after on_create has returned the view; the view gets its window
// only now. The count rises here and falls in the window's "destroy" handler, so it balances
// whether the user or the page closes the window.
void on_related_ready(WebKitWebView* view, gpointer) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
  gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(g_shell->window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_shell->related_windows++;
  g_signal_connect(window, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer) { g_shell->related_windows--; }), nullptr);
  gtk_widget_show_all(window);
}

// Runs when a script closes its window. The main window is excluded, and a view that was never
// shown has no GtkWindow above it, so nothing is destroyed in that case.
void on_related_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top) && top != g_shell->window) gtk_widget_destroy(top);
}

// Answers window.open and links with a new-window target. The address is tested again although
// on_decide_policy tests it too, and an empty one passes, since a page may open a blank window and
// fill it by script. Returning null means no window is made.
GtkWidget* on_create(WebKitWebView* parent, WebKitNavigationAction* action, gpointer) {
  std::string uri = request_uri(action);
  if (!uri.empty() && !is_local(uri)) {
    open_external(uri);
    return nullptr;
  }
  // A related view shares the page's web process and session, so windows the page writes
  // into, and blob URLs it made, work there.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parent,
                                            "settings", g_shell->settings, nullptr));
  // The new view gets the same handlers as the main one, so links, printing and further windows
  // opened from it follow the same rules.
  connect_view(view);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_related_ready), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_related_close), nullptr);
  return GTK_WIDGET(view);
}

void connect_view(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

// Picks the file before WebKit writes it. A failure to create the folder is not reported here; it
// shows up when the download cannot be written.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  std::error_code ec;
  fs::create_directories(g_shell->download_dir, ec);
  fs::path target = unique_download_path(g_shell->download_dir, suggested ? suggested : "");
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  // If another program creates the chosen name between unique_download_path and the write, the
  // download fails instead of replacing that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  // WebKitGTK for GTK 3 takes a file URI here.
  webkit_download_set_destination(download, uri ? uri : target.c_str());
  g_free(uri);
  return TRUE;
}

void on_download_finished(WebKitDownload* download, gpointer) {
  const char* dest = webkit_download_get_destination(download);
  if (!dest || !g_shell->options.downloaded) return;
  // The destination is a file URI, in which a space reads "%20"; the hook is to get a plain path.
  // If the conversion fails, the string is passed on as it is.
  gchar* path = g_filename_from_uri(dest, nullptr, nullptr);
  g_shell->options.downloaded(fs::path(path ? path : dest));
  g_free(path);
}

// WebKit emits "finished" after "failed" as well. Removing the handler here keeps a failed
// download from being reported through the downloaded hook. The null data must match the one given
// when the handler was connected, or nothing is disconnected.
void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  g_signal_handlers_disconnect_by_func(download, reinterpret_cast<gpointer>(on_download_finished),
                                       nullptr);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

void report_painted() {
  if (g_shell->painted) return;
  // Two animation frames after the load: the first frame of the page has been drawn.
  webkit_web_view_evaluate_javascript(
      g_shell->view,
      "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))", -1,
      nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer) {
        // No error is asked for, and the value may be null: a failed evaluation still goes on to
        // the report below, so whoever waits for the painted hook is not left hanging.
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        if (value) g_object_unref(value);
        // Tested a second time because another load can finish, and start its own evaluation,
        // before the first one has answered.
        if (g_shell->painted) return;
        g_shell->painted = true;
        if (g_shell->options.painted) g_shell->options.painted(main_view_uri());
      },
      nullptr);
}

// Connected to the main view alone. WebKit also reports a finished load for pages such as
// "about:blank"; the origin test keeps those from counting as the first painted page.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && origin_of(main_view_uri()) == g_shell->origin)
    report_painted();
}

gboolean on_delete_event(GtkWidget* window, GdkEvent*, gpointer) {
  // Closing hides: the server, the jobs and the tray go on.
  gtk_widget_hide(window);
  // TRUE stops GTK's default handler, which would destroy the window and the view in it.
  return TRUE;
}

// The application icon, drawn as the page's favicon is (a navy tile, "Sb" and a gold dot). Drawn
// here rather than read from the SVG: the SVG loader would pull in an image library of several
// MiB for one picture.
GdkPixbuf* app_icon() {
  constexpr int kSize = 128;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  const double s = kSize / 64.0;
  cairo_scale(cr, s, s);
  const double r = 16;
  // Four quarter circles, one per corner; cairo joins each arc to the end of the one before with a
  // straight line, which gives the tile its edges.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 64 - r, r, r, -G_PI / 2, 0);
  cairo_arc(cr, 64 - r, 64 - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, 64 - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x1e / 255.0, 0x3a / 255.0, 0x5f / 255.0);
  cairo_fill(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 28);
  cairo_set_source_rgb(cr, 0xf6 / 255.0, 0xf5 / 255.0, 0xf0 / 255.0);
  cairo_move_to(cr, 9, 42);
  cairo_show_text(cr, "Sb");
  cairo_set_source_rgb(cr, 0xe5 / 255.0, 0xc1 / 255.0, 0x58 / 255.0);
  cairo_arc(cr, 51, 39, 4, 0, 2 * G_PI);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Copies the pixels, so the surface can be destroyed right after.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
  cairo_surface_destroy(surface);
  return pixbuf;
}

// GLib returns null when no download folder is configured; then the folder "Downloads" in the home
// directory is used.
fs::path default_download_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return fs::path(g_get_home_dir()) / "Downloads";
}

void setup_tray(Shell& shell, GdkPixbuf* icon, const fs::path& data_dir) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* show = gtk_menu_item_new_with_label(kTrayShowLabel);
  GtkWidget* quit = gtk_menu_item_new_with_label(kTrayQuitLabel);
  g_signal_connect(show, "activate",
                   G_CALLBACK(+[](GtkMenuItem*, gpointer) { on_tray_menu_event("show"); }),
                   nullptr);
  g_signal_connect(quit, "activate",
                   G_CALLBACK(+[](GtkMenuItem*, gpointer) { on_tray_menu_event("quit"); }),
                   nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), show);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_widget_show_all(menu);

  // The indicator takes its icon from a file; the application icon is written once beside the
  // web view's data.
  std::string icon_name = "applications-office";
  fs::path icon_dir = data_dir / "webview";
  if (icon) {
    std::error_code ec;
    fs::create_directories(icon_dir, ec);
    fs::path file = icon_dir / "sembrani-tray.png";
    if (gdk_pixbuf_save(icon, file.c_str(), "png", nullptr, nullptr)) icon_name = "sembrani-tray";
  }
  shell.indicator =
      app_indicator_new(kAppId, icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  // The indicator looks icons up by name without the extension, so "sembrani-tray" finds
  // sembrani-tray.png only with its folder on the search path.
  if (icon_name == "sembrani-tray")
    app_indicator_set_icon_theme_path(shell.indicator, icon_dir.c_str());
  app_indicator_set_title(shell.indicator, kProductName);
  app_indicator_set_menu(shell.indicator, GTK_MENU(menu));
  // AppIndicator hosts deliver no left click; a middle click activates this item instead.
  app_indicator_set_secondary_activate_target(shell.indicator, show);
  app_indicator_set_status(shell.indicator, APP_INDICATOR_STATUS_ACTIVE);
}

WebKitWebContext* make_context(const fs::path& data_dir) {
  fs::path base = data_dir / "webview";
  // Memory: a page of this size needs little cache; under pressure WebKit frees early.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  // The limit is in megabytes and the thresholds are fractions of it: WebKit starts to free memory
  // at 400 * 0.15 = 60 MB and does so more strictly at 400 * 0.3 = 120 MB. The poll interval is in
  // seconds.
  webkit_memory_pressure_settings_set_memory_limit(pressure, 400);
  // Must come before the strict threshold. WebKit requires the conservative value to be below the
  // strict one at each call, and 0.3 would be refused while the default conservative value of 0.33
  // still stands.
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.15);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.3);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 10);
  // Covers the network process and has to precede the creation of the data manager; the web
  // processes get the same settings through the context's property below.
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", (base / "data").c_str(),
                   "base-cache-directory", (base / "cache").c_str(), nullptr));
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", pressure, nullptr));
  // The context keeps its own copy of the settings and its own reference to the manager, so both
  // can be released here.
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  // Turns WebKit's resource cache off to save memory. The page's files come from the program's own
  // memory over the loopback address, so fetching them again costs little.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_spell_checking_enabled(context, FALSE);
  // Connected once on the context, which related views share with their parent, so downloads from
  // those windows arrive here too.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  return context;
}

WebKitSettings* make_settings() {
  WebKitSettings* s = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(s, FALSE);
  // Lets the page open a window without a click directly behind it, for example after it has
  // waited for an answer from the server. Where such a window may go is still decided by
  // on_decide_policy and on_create.
  webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(s, TRUE);
  webkit_settings_set_enable_page_cache(s, FALSE);
  webkit_settings_set_enable_webgl(s, FALSE);
  webkit_settings_set_enable_webaudio(s, FALSE);
  webkit_settings_set_enable_media(s, FALSE);
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return s;
}

// Queues the work and returns before it has run, also when called on the main thread; a caller
// there that waits for the result would block the loop that has to produce it. Before open_shell
// has finished, the work is dropped.
void run_on_main(std::function<void()> work) {
  if (!g_loop_running.load()) return;
  // A GLib callback carries a single pointer, so the function moves to the heap; the unique_ptr in
  // the callback frees it after the one run.
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()> > fn(static_cast<std::function<void()>*>(data));
        // The callback is called from GLib's C code, which an exception must not pass through. One
        // that the work throws ends here and is not reported.
        try {
          (*fn)();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      boxed, nullptr);
}

// The calls cover different states: deiconify restores a minimised window, show brings back one
// hidden by closing, and present raises one covered by others.
void show_main_window() {
  if (!g_shell || !g_shell->window) return;
  GtkWindow* window = GTK_WINDOW(g_shell->window);
  gtk_window_deiconify(window);
  gtk_widget_show(g_shell->window);
  gtk_window_present(window);
}

void request_close_main_window() {
  // Takes the same road as the close button: GTK sends a "delete-event" and on_delete_event hides
  // the window. GTK does this from the loop, so the window is still visible when this returns.
  if (g_shell && g_shell->window) gtk_window_close(GTK_WINDOW(g_shell->window));
}

void on_tray_menu_event(std::string_view id) {
  if (id == "show") {
    show_main_window();
  } else if (id == "quit") {
    gtk_main_quit();  // the program ends the process once the loop has returned
  }
}

// Reports GTK's visible flag, which on_delete_event clears by hiding. A minimised or covered
// window still counts as visible.
bool main_window_visible() {
  return g_shell && g_shell->window && gtk_widget_get_visible(g_shell->window);
}

// Gives "" before the shell exists and while the view has no address yet.
std::string main_view_uri() {
  const char* uri = g_shell && g_shell->view ? webkit_web_view_get_uri(g_shell->view) : nullptr;
  return uri ? uri : "";
}

int related_window_count() {
  return g_shell ? g_shell->related_windows : 0;
}

// Needs an opened shell, since the view is used unchecked. The result arrives later through the
// loop, and done is called once, with either the error text or the JSON.
void evaluate_in_main_view(const std::string& script, std::function<void(std::string)> done) {
  auto* boxed = new std::function<void(std::string)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      g_shell->view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)> > fn(
            static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (!value) {
          (*fn)(std::string("ERROR ") + (error ? error->message : "unknown"));
          if (error) g_error_free(error);
          return;
        }
        // A value with no JSON form, such as undefined, gives a null pointer here; done then
        // receives "null".
        char* json = jsc_value_to_json(value, 0);
        (*fn)(json ? json : "null");
        g_free(json);
        g_object_unref(value);
      },
      boxed);
}

void snapshot_main_view(const fs::path& png, std::function<void(bool)> done) {
  // Holds copies of both arguments until the picture is ready, because the caller's path may be
  // gone by then.
  struct Pending {
    fs::path png;
    std::function<void(bool)> done;
  };
  auto* pending = new Pending{png, std::move(done)};
  webkit_web_view_get_snapshot(
      g_shell->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        bool ok =
            surface && cairo_surface_write_to_png(surface, p->png.c_str()) == CAIRO_STATUS_SUCCESS;
        if (surface) cairo_surface_destroy(surface);
        p->done(ok);
      },
      pending);
}

// Builds the shell in an order the handlers rely on: g_shell, the origin and the options are in
// place before the first signal can fire, and the view is connected before it loads, so that even
// the first navigation passes on_decide_policy. The display is tried first, so a failure leaves
// nothing behind.
bool open_shell(std::uint16_t port, const fs::path& data_dir, DesktopOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_set_prgname(kAppId);
  g_set_application_name(kProductName);

  auto* shell = new Shell();  // lives until the process ends
  g_shell = shell;
  shell->origin = local_url(port);
  std::string start = options.start_url.empty() ? shell->origin + "/" : options.start_url;
  if (!options.start_url.empty()) shell->origin = origin_of(options.start_url);
  shell->download_dir = options.download_dir.value_or(default_download_dir());
  shell->options = std::move(options);

  GdkPixbuf* icon = app_icon();
  if (icon) gtk_window_set_default_icon(icon);

  WebKitWebContext* context = make_context(data_dir);
  shell->settings = make_settings();
  shell->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "settings", shell->settings, nullptr));
  connect_view(shell->view);
  g_signal_connect(shell->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  shell->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell->window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(shell->window), 1280, 820);
  GdkGeometry geometry{};
  geometry.min_width = 960;
  geometry.min_height = 640;
  gtk_window_set_geometry_hints(GTK_WINDOW(shell->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(shell->window), GTK_WIDGET(shell->view));
  g_signal_connect(shell->window, "delete-event", G_CALLBACK(on_delete_event), nullptr);

  webkit_web_view_load_uri(shell->view, start.c_str());
  gtk_widget_show_all(shell->window);
  gtk_window_present(GTK_WINDOW(shell->window));
  // After the load has started WebKit's processes: the tray's icon file and its bus need not
  // hold up the page.
  setup_tray(*shell, icon, data_dir);

  // Work posted from now on waits in the loop's queue until run starts the loop.
  g_loop_running = true;
  return true;
}

void run_loop() {
  gtk_main();
}

// The functions are private to the module, so the program reaches them through these pointers. The
// table is static data and stays valid as long as the module is loaded.
constexpr DesktopWindow kWindow{
    .open = open_shell,
    .run = run_loop,
    .run_on_main = run_on_main,
    .show_main_window = show_main_window,
    .request_close_main_window = request_close_main_window,
    .on_tray_menu_event = on_tray_menu_event,
    .main_window_visible = main_window_visible,
    .main_view_uri = main_view_uri,
    .related_window_count = related_window_count,
    .snapshot_main_view = snapshot_main_view,
    .evaluate_in_main_view = evaluate_in_main_view,
};

}  // namespace

}  // namespace sembrani::shell

extern "C" __attribute__((visibility("default"))) const sembrani::shell::DesktopWindow*
sembrani_desktop_window(const char* build) {
  // The only symbol the module exports: the program calls it right after dlopen.
  using sembrani::shell::desktop_build_id;
  // The comparison comes before any C++ object crosses the border between program and module,
  // whose layouts match only within one build. If SEMBRANI_VERSION were "2.0", a build of "2.0/1"
  // would get the table; "2.0/2" or a null pointer gets null.
  return build && desktop_build_id(SEMBRANI_VERSION) == build ? &sembrani::shell::kWindow : nullptr;
}
