// Another program that copies a 640×480 picture alone through GTK 3, as an image viewer does: GTK
// lists it under every type gdk-pixbuf writes and hands over nothing for the icon types, which
// take no picture that large. Prints "ready" once the clipboard is its own, and serves it until
// ended.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 640, 480);
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      guchar* pixel = pixels + y * stride + x * 3;
      pixel[0] = static_cast<guchar>(x % 256);
      pixel[1] = static_cast<guchar>(y % 256);
      pixel[2] = static_cast<guchar>((x + y) % 256);
    }
  }
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), picture);
  g_object_unref(picture);
  // The X server names the owner once GTK's requests reach it.
  gdk_display_sync(gdk_display_get_default());
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
