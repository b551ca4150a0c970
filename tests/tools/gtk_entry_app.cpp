// Another program with a real GTK 3 text entry for the accessibility tests: GTK 3 entries have
// no Undo. Starts with INITIAL_TEXT, the caret at its end. Prints its X window id once it asked
// for the window to be shown (the map may still be on its way to the server), and writes the
// entry's text, selection start and selection length (characters, tab-separated) to STATE_FILE
// after every change. With PASTE_DELAY_MS it plays a busy program: the paste key holds up its
// whole event loop that long before the entry asks for the clipboard's text.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

std::string state_path;

void write_state(GtkEditable* entry) {
  gint start = 0;
  gint end = 0;
  if (!gtk_editable_get_selection_bounds(entry, &start, &end)) start = end = gtk_editable_get_position(entry);
  const std::string state = std::string(gtk_entry_get_text(GTK_ENTRY(entry))) + '\t' + std::to_string(start) + '\t' +
                            std::to_string(end - start);
  const std::string part = state_path + ".part";
  if (FILE* file = std::fopen(part.c_str(), "w")) {
    std::fwrite(state.data(), 1, state.size(), file);
    std::fclose(file);
    std::rename(part.c_str(), state_path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s STATE_FILE [INITIAL_TEXT [PASTE_DELAY_MS]]\n", argv[0]);
    return 2;
  }
  state_path = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Claim notes");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 40);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer) { write_state(e); }), nullptr);
  g_signal_connect(entry, "notify::cursor-position",
                   G_CALLBACK(+[](GObject* e, GParamSpec*, gpointer) { write_state(GTK_EDITABLE(e)); }), nullptr);
  g_signal_connect(entry, "notify::selection-bound",
                   G_CALLBACK(+[](GObject* e, GParamSpec*, gpointer) { write_state(GTK_EDITABLE(e)); }), nullptr);
  if (argc > 2) gtk_entry_set_text(GTK_ENTRY(entry), argv[2]);
  if (argc > 3) {
    // Runs before the entry's own handler, which then asks for the clipboard's text.
    static gulong paste_delay_us = std::stoul(argv[3]) * 1000;
    g_signal_connect(entry, "paste-clipboard", G_CALLBACK(+[](GtkEntry*, gpointer) { g_usleep(paste_delay_us); }),
                     nullptr);
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  write_state(GTK_EDITABLE(entry));
  std::printf("%lu\n", static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  std::fflush(stdout);
  gtk_main();
  return 0;
}
