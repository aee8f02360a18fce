/* Test tool: finds a top-level X11 window by its title, prints what a window manager would see
 * (geometry and the hints that ask for no frame and a fixed size), or asks it to close the way
 * a window manager's close button does (WM_DELETE_WINDOW).
 *   x11_window_probe describe "<title>"
 *   x11_window_probe close "<title>"
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Searches the window tree below `root` depth first and returns the first viewable window whose
   WM_NAME equals `title` exactly, or 0 if none does. XQueryTree writes the root back into `root`,
   which here is only the local copy. */
static Window find_by_title(Display* display, Window root, const char* title) {
  Window parent, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  /* A failed query counts as no match in this subtree. */
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = NULL;
    XWindowAttributes attributes;
    /* Both the exact name and a viewable map state are needed, so an unmapped window with the same
       title is passed over. */
    if (XFetchName(display, children[i], &name) && name && strcmp(name, title) == 0 &&
        XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      found = children[i];
    }
    if (name) XFree(name);
    /* A child's subtree is searched only while nothing has matched, so the first match in
       depth-first order wins. */
    if (!found) found = find_by_title(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

/* Prints the flags and decorations fields of _MOTIF_WM_HINTS, which are items 0 and 2 of the
   property. Passing True to XInternAtom gives None when no client has created the atom, and in
   that case "none" is printed. */
static void print_motif_hints(Display* display, Window window) {
  Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", True);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  if (motif != None && XGetWindowProperty(display, window, motif, 0, 5, False, AnyPropertyType, &type, &format, &items,
                                          &after, &data) == Success && data && items >= 3) {
    /* For format-32 properties Xlib returns each item as a C long, so this cast holds on 64-bit
       systems too. */
    long* hints = (long*)data;
    printf("motif_flags=%ld\nmotif_decorations=%ld\n", hints[0], hints[2]);
  } else {
    printf("motif_flags=none\n");
  }
  if (data) XFree(data);
}

/* Fetches only the first two cardinals of _NET_WM_ICON, which are the width and height of its
   first icon. The pixel data after them is not read. */
static void print_icon(Display* display, Window window) {
  Atom icon = XInternAtom(display, "_NET_WM_ICON", True);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  if (icon != None && XGetWindowProperty(display, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &items,
                                         &after, &data) == Success && data && items == 2) {
    long* size = (long*)data;
    printf("icon=%ldx%ld\n", size[0], size[1]);
  } else {
    printf("icon=none\n");
  }
  if (data) XFree(data);
}

/* Exit codes are 2 for usage, display or action errors, 1 when no viewable window has the title,
   and 0 otherwise. The window is looked up before the action is checked, so an unknown action for
   a missing title exits with 1. */
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: x11_window_probe describe|close <title>\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  Window window = find_by_title(display, root, argv[2]);
  if (!window) {
    fprintf(stderr, "no viewable window titled \"%s\"\n", argv[2]);
    return 1;
  }
  if (strcmp(argv[1], "describe") == 0) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child;
    /* The attributes give a position relative to the parent, which a reparenting window manager
       makes its frame. Translating (0,0) to the root gives the position on screen. */
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    printf("x=%d\ny=%d\nwidth=%d\nheight=%d\nscreen_width=%d\nscreen_height=%d\n", x, y, attributes.width,
           attributes.height, WidthOfScreen(attributes.screen), HeightOfScreen(attributes.screen));
    XSizeHints hints;
    long supplied = 0;
    /* Only fields whose flag bit is set carry values, so min and max are printed separately. Equal
       min and max is how a window asks for a fixed size. */
    if (XGetWMNormalHints(display, window, &hints, &supplied)) {
      if (hints.flags & PMinSize) printf("min=%dx%d\n", hints.min_width, hints.min_height);
      if (hints.flags & PMaxSize) printf("max=%dx%d\n", hints.max_width, hints.max_height);
    }
    print_motif_hints(display, window);
    print_icon(display, window);
  } else if (strcmp(argv[1], "close") == 0) {
    XEvent event;
    /* Zeroing the event first leaves the unused data words at 0. */
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  } else {
    fprintf(stderr, "unknown action %s\n", argv[1]);
    return 2;
  }
  XCloseDisplay(display);
  return 0;
}
