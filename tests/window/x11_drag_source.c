/* Test tool: a small window at the top-left corner of the screen from which a pointer drag
 * carries one URI (a file or a link) as "text/uri-list", the way a file manager or browser
 * offers it. It prints what happens to the drag on standard output, one line each:
 * "ready", "drag-begin", "data-sent", "drag-end", "drag-failed <result>".
 *   x11_drag_source <uri>
 */
#include <gtk/gtk.h>
#include <stdio.h>

static const char* uri;

static void say(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

// The target answers every move with the action it would take; 0 means it would refuse a drop.
static void on_action_changed(GdkDragContext* context, GdkDragAction action, gpointer data) {
  (void)context, (void)data;
  printf("action %d\n", (int)action);
  fflush(stdout);
}

static void on_begin(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget, (void)data;
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), NULL);
  say("drag-begin");
}

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection, guint info,
                        guint time, gpointer data) {
  (void)widget, (void)context, (void)info, (void)time, (void)data;
  gchar* uris[] = {(gchar*)uri, NULL};
  gtk_selection_data_set_uris(selection, uris);
  say("data-sent");
}

static void on_end(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget, (void)context, (void)data;
  say("drag-end");
}

static gboolean on_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer data) {
  (void)widget, (void)context, (void)data;
  printf("drag-failed %d\n", (int)result);
  fflush(stdout);
  return TRUE;
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  say("ready");
  return FALSE;
}

// The pointer's arrival and the button's press, so that a test moves on only when the source
// has them.
static gboolean on_entered(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  say("entered");
  return FALSE;
}

static gboolean on_pressed(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  say("pressed");
  return FALSE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: x11_drag_source <uri>\n");
    return 2;
  }
  uri = argv[1];
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY | GDK_ACTION_LINK);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), NULL);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  gtk_widget_add_events(box, GDK_ENTER_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(box, "enter-notify-event", G_CALLBACK(on_entered), NULL);
  g_signal_connect(box, "button-press-event", G_CALLBACK(on_pressed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
