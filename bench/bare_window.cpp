// The yardstick of the desktop window: a plain GTK window holding one WebKitGTK view with
// WebKit's default settings, on the page at URL (a program's server already running). Prints
// "PAINTED <uri>" once its first page has loaded and painted a frame, found the way the
// program's shell finds it (two animation frames after the load), then stays open until ended.
// It links GTK and WebKitGTK alone, at load time, as any WebKitGTK program does.
//
//   bench_bare_window URL
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

bool g_painted = false;

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || g_painted) return;
  webkit_web_view_evaluate_javascript(
      view, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))", -1,
      nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer) {
        auto* view = WEBKIT_WEB_VIEW(object);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
        if (value) g_object_unref(value);
        if (g_painted) return;
        g_painted = true;
        std::printf("PAINTED %s\n", webkit_web_view_get_uri(view));
        std::fflush(stdout);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_bare_window URL\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bench_bare_window: no display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
