// The GTK 3 window of the typing tests, the counterpart of WindowProbe: a window built from
// its arguments, exposed on the accessibility bus. Prints "ready <window id>" once shown
// (on Wayland, where windows have no id a client can see, the process id).
//
//   --title T  --entry T (a GtkEntry)  --view T (a GtkTextView)  --focus-edit  --maximized
//   --second-title T (a second window of the same process)
//   --paste-only T (a GtkEntry whose accessible writes change nothing: only keys type)
//
// X11 unless GDK_BACKEND names another back-end (wayland).
//
//   --password T (a GtkEntry that hides its text)  --second T (one more GtkEntry)
//
// A line "text" on standard input is answered "text <hex>": the last field's own text,
// every byte of it. A line "title T" retitles the window. As in the Qt probe: "texts" →
// every entry's text in the order made, joined by U+001F; "reset" puts the entries back;
// "arm now password|second|secure" moves the focus to that entry, or turns the field into a
// password field; "arm control+N password|second|secure" does it N ms after Control next
// goes down in the field; "arm v password|second" does it as the next Control+V reaches the
// window, so that entry takes that V; "late key N" hands the next Control+V on N ms late and
// "late answer N" every answer to its clipboard requests until "reset", the loop running
// meanwhile (a
// loaded machine: the window answers the accessibility bus, and its clipboard requests come
// late); "maxlength N" limits the field (0: no limit); "readonly 1" makes the field read-only
// ("readonly 0" editable again); "caret N" puts the entry's caret at character N, "select F T"
// selects its characters [F, T).
// --select-on-focus: the field selects all its text whenever it takes the focus, its window's
// included (as a web form's input.select() on focus does).
// "arm select+N password|second" moves the focus N ms after the field's selection next
// changes; "arm modifiers+N password|second" N ms after the keyboard's modifier state next
// turns Control on (all a window sees of a Control sent as modifier state, no key); "arm backspace
// password|second" as the next BackSpace reaches the window; "arm answer password|second" as the
// answer to the window's next clipboard request reaches it, before GTK puts the pasted text in (a
// timer firing between the two on a loaded machine: the request was made, and answered, while the
// field held the focus); "arm answer-unselected <to>" the same, the entry it moves to not
// selecting its text as it takes the focus (so it takes no PRIMARY selection from the field).
//
// A loaded window, slow at one step: "late write N" holds the loop N ms as the next accessible
// insert or delete into an entry arrives, before it is made (the call's answer and every read
// after it come late); "late insert N" puts the text that next goes into the entry in N ms later,
// the loop running meanwhile (a paste whose text the window already has shows late, what it
// replaces already gone). "reset" ends both.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

GtkWidget* field = nullptr;
GtkWidget* mainWindow = nullptr;
GtkWidget* passwordEntry = nullptr;
GtkWidget* secondEntry = nullptr;
std::vector<std::pair<GtkWidget*, std::string>> entries;  // each with its first text
std::string pending;

void answer(const std::string& what, const std::string& text) {
  std::string hex;
  for (unsigned char c : text) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  std::printf("%s %s\n", what.c_str(), hex.c_str());
  std::fflush(stdout);
}

void focusField() {
  gtk_widget_grab_focus(field);
  if (GTK_IS_ENTRY(field)) gtk_editable_set_position(GTK_EDITABLE(field), -1);
}

// The probe's own moves and limits; true when `line` was one.
// The move "arm" asks for: to another entry, or the field turned into a password field.
void hopTo(const std::string& to) {
  if (to == "secure" && GTK_IS_ENTRY(field)) gtk_entry_set_visibility(GTK_ENTRY(field), FALSE);
  if (to == "password" && passwordEntry) gtk_widget_grab_focus(passwordEntry);
  if (to == "second" && secondEntry) gtk_widget_grab_focus(secondEntry);
}

// "arm control+N <to>", "arm select+N <to>": the move N ms after Control next goes down
// in the field, or after its selection next changes.
int armedMs = 0;
std::string armedOn;
std::string armedTo;

gboolean fireArmed(gpointer) {
  hopTo(std::exchange(armedTo, std::string()));
  return G_SOURCE_REMOVE;
}

// "arm v <to>", "late key N" and "late answer N": at the next Control+V the window gets.
std::string armedAtV;
std::string armedAtBackSpace;
std::string armedAtAnswer;
bool answerHopUnselected = false;
int lateKeyMs = 0;
int lateAnswerMs = 0;
int lateWriteMs = 0;
int lateInsertMs = 0;
GdkEvent* heldKey = nullptr;  // the late Control+V, handed on when its time comes

gboolean handOnKey(gpointer) {
  GdkEvent* key = std::exchange(heldKey, nullptr);
  gtk_main_do_event(key);
  gdk_event_free(key);
  return G_SOURCE_REMOVE;
}

// Ahead of the window's own handler, which hands the key to the focused entry.
gboolean onWindowKey(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_BackSpace && !armedAtBackSpace.empty())
    hopTo(std::exchange(armedAtBackSpace, std::string()));
  if (event->keyval != GDK_KEY_v || !(event->state & GDK_CONTROL_MASK)) return FALSE;
  if (!armedAtV.empty()) hopTo(std::exchange(armedAtV, std::string()));
  if (lateKeyMs > 0 && !heldKey) {
    heldKey = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    g_timeout_add(static_cast<guint>(std::exchange(lateKeyMs, 0)), handOnKey, nullptr);
    return TRUE;
  }
  return FALSE;
}

// The answers to clipboard requests (SelectionNotify), each held back while the loop runs
// on: a paste that asks again in other formats asks each one late.
int answersHandedOn = 0;

gboolean handOnAnswer(gpointer held) {
  auto* answer = static_cast<XEvent*>(held);
  ++answersHandedOn;
  XPutBackEvent(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), answer);
  delete answer;
  return G_SOURCE_REMOVE;
}

GdkFilterReturn holdAnswer(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != SelectionNotify) return GDK_FILTER_CONTINUE;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // The answer the entry's paste takes its text from: UTF8_STRING (it asks for
  // text/plain;charset=utf-8 first, and pastes nothing when moved at that answer).
  if (!armedAtAnswer.empty() &&
      event->xselection.selection == XInternAtom(display, "CLIPBOARD", False) &&
      event->xselection.target == XInternAtom(display, "UTF8_STRING", False) &&
      event->xselection.property != None) {
    const bool unselected = std::exchange(answerHopUnselected, false);
    GtkSettings* settings = gtk_settings_get_default();
    if (unselected) g_object_set(settings, "gtk-entry-select-on-focus", FALSE, nullptr);
    hopTo(std::exchange(armedAtAnswer, std::string()));
    if (unselected) g_object_set(settings, "gtk-entry-select-on-focus", TRUE, nullptr);
  }
  if (answersHandedOn > 0) {
    --answersHandedOn;
    return GDK_FILTER_CONTINUE;
  }
  if (lateAnswerMs <= 0) return GDK_FILTER_CONTINUE;
  g_timeout_add(static_cast<guint>(lateAnswerMs), handOnAnswer, new XEvent(*event));
  return GDK_FILTER_REMOVE;
}

void onFieldSelection(GObject*, GParamSpec*, gpointer) {
  if (armedOn == "select" && !armedTo.empty()) {
    armedOn.clear();
    g_timeout_add(static_cast<guint>(armedMs), fireArmed, nullptr);
  }
}

void onModifiers(GdkKeymap* keymap, gpointer) {
  if (armedOn == "modifiers" && !armedTo.empty() &&
      (gdk_keymap_get_modifier_state(keymap) & GDK_CONTROL_MASK)) {
    armedOn.clear();
    g_timeout_add(static_cast<guint>(armedMs), fireArmed, nullptr);
  }
}

gboolean onFieldKey(GtkWidget*, GdkEventKey* event, gpointer) {
  const bool control = event->keyval == GDK_KEY_Control_L || event->keyval == GDK_KEY_Control_R;
  if (control && armedOn == "control" && !armedTo.empty())
    g_timeout_add(static_cast<guint>(armedMs), fireArmed, nullptr);
  return FALSE;
}

bool command(const std::string& line) {
  if (line == "texts") {
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) joined += '\x1f';
      joined += gtk_entry_get_text(GTK_ENTRY(entries[i].first));
    }
    answer(line, joined);
  } else if (line == "reset") {
    armedTo.clear();
    armedOn.clear();
    armedAtV.clear();
    armedAtBackSpace.clear();
    armedAtAnswer.clear();
    answerHopUnselected = false;
    lateKeyMs = lateAnswerMs = lateWriteMs = lateInsertMs = 0;
    for (const auto& [entry, first] : entries) {
      gtk_entry_set_text(GTK_ENTRY(entry), first.c_str());
      gtk_entry_set_max_length(GTK_ENTRY(entry), 0);
      if (entry != passwordEntry) gtk_entry_set_visibility(GTK_ENTRY(entry), TRUE);
      gtk_editable_set_editable(GTK_EDITABLE(entry), TRUE);
    }
    focusField();
    answer(line, "");
  } else if (line.rfind("arm now ", 0) == 0) {
    hopTo(line.substr(8));
    answer(line, "");
  } else if (line.rfind("arm v ", 0) == 0) {
    armedAtV = line.substr(6);
    focusField();
    answer(line, "");
  } else if (line.rfind("arm backspace ", 0) == 0) {
    armedAtBackSpace = line.substr(14);
    focusField();
    answer(line, "");
  } else if (line.rfind("arm answer ", 0) == 0 || line.rfind("arm answer-unselected ", 0) == 0) {
    answerHopUnselected = line.rfind("arm answer-unselected ", 0) == 0;
    armedAtAnswer = line.substr(line.find(' ', 4) + 1);
    focusField();
    answer(line, "");
  } else if (line.rfind("late key ", 0) == 0) {
    lateKeyMs = std::atoi(line.c_str() + 9);
    answer(line, "");
  } else if (line.rfind("late answer ", 0) == 0) {
    lateAnswerMs = std::atoi(line.c_str() + 12);
    answer(line, "");
  } else if (line.rfind("late write ", 0) == 0) {
    lateWriteMs = std::atoi(line.c_str() + 11);
    answer(line, "");
  } else if (line.rfind("late insert ", 0) == 0) {
    lateInsertMs = std::atoi(line.c_str() + 12);
    answer(line, "");
  } else if (line.rfind("arm control+", 0) == 0 || line.rfind("arm select+", 0) == 0 ||
             line.rfind("arm modifiers+", 0) == 0) {
    // Focused first: placing the caret changes the selection, which must not count.
    focusField();
    const auto plus = line.find('+');
    const auto space = line.find(' ', plus);
    armedOn = line.substr(4, plus - 4);
    armedMs = std::atoi(line.c_str() + plus + 1);
    armedTo = space == std::string::npos ? "" : line.substr(space + 1);
    answer(line, "");
  } else if (line.rfind("readonly ", 0) == 0) {
    if (GTK_IS_EDITABLE(field))
      gtk_editable_set_editable(GTK_EDITABLE(field), std::atoi(line.c_str() + 9) == 0);
    if (GTK_IS_TEXT_VIEW(field))
      gtk_text_view_set_editable(GTK_TEXT_VIEW(field), std::atoi(line.c_str() + 9) == 0);
    answer(line, "");
  } else if (line.rfind("caret ", 0) == 0) {
    if (GTK_IS_EDITABLE(field))
      gtk_editable_set_position(GTK_EDITABLE(field), std::atoi(line.c_str() + 6));
    answer(line, "");
  } else if (line.rfind("select ", 0) == 0) {
    int from = 0, to = 0;
    if (GTK_IS_EDITABLE(field) && std::sscanf(line.c_str() + 7, "%d %d", &from, &to) == 2)
      gtk_editable_select_region(GTK_EDITABLE(field), from, to);
    answer(line, "");
  } else if (line.rfind("maxlength ", 0) == 0) {
    if (GTK_IS_ENTRY(field))
      gtk_entry_set_max_length(GTK_ENTRY(field), std::atoi(line.c_str() + 10));
    answer(line, "");
  } else {
    return false;
  }
  return true;
}

std::string fieldText() {
  if (GTK_IS_ENTRY(field)) return gtk_entry_get_text(GTK_ENTRY(field));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string out = text;
  g_free(text);
  return out;
}

gboolean onInput(GIOChannel*, GIOCondition, gpointer) {
  char buffer[256];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) return FALSE;
  pending.append(buffer, static_cast<std::size_t>(n));
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
       pending.erase(0, end + 1)) {
    if (pending.compare(0, 6, "title ") == 0 && end >= 6) {
      gtk_window_set_title(GTK_WINDOW(mainWindow), pending.substr(6, end - 6).c_str());
      continue;
    }
    if (command(pending.substr(0, end))) continue;
    if (pending.compare(0, end, "text") != 0) continue;
    answer("text", fieldText());
  }
  return TRUE;
}

gboolean announce(gpointer window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  const unsigned long id = GDK_IS_X11_WINDOW(gdkWindow)
                               ? static_cast<unsigned long>(GDK_WINDOW_XID(gdkWindow))
                               : static_cast<unsigned long>(::getpid());
  std::printf("ready %lu\n", id);
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

// After GTK's own handling of the focus: the whole text selected.
gboolean selectAll(gpointer) {
  if (GTK_IS_EDITABLE(field)) gtk_editable_select_region(GTK_EDITABLE(field), 0, -1);
  if (GTK_IS_TEXT_VIEW(field)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_select_range(buffer, &start, &end);
  }
  return G_SOURCE_REMOVE;
}

gboolean onFieldFocus(GtkWidget*, GdkEvent*, gpointer) {
  g_idle_add(selectAll, nullptr);
  return FALSE;
}

// Accessible writes that change nothing, without an error, as some toolkits' fields do.
void ignoredInsert(AtkEditableText*, const gchar*, gint, gint*) {}
void ignoredRange(AtkEditableText*, gint, gint) {}
void ignoredContents(AtkEditableText*, const gchar*) {}
void ignoredPaste(AtkEditableText*, gint) {}

// The loop held, as a loaded machine holds it, for `ms` once.
void holdLoop(int& ms) {
  if (ms > 0) g_usleep(static_cast<gulong>(std::exchange(ms, 0)) * 1000);
}

std::string deferredText;
gint deferredAt = 0;
bool reinserting = false;

gboolean insertDeferred(gpointer) {
  reinserting = true;
  gint at = deferredAt;
  gtk_editable_insert_text(GTK_EDITABLE(field), deferredText.c_str(),
                           static_cast<gint>(deferredText.size()), &at);
  gtk_editable_set_position(GTK_EDITABLE(field), at);
  reinserting = false;
  return G_SOURCE_REMOVE;
}

void deferInsert(GtkEditable* editable, gchar* text, gint length, gpointer position, gpointer) {
  if (reinserting || lateInsertMs <= 0) return;
  deferredText.assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  deferredAt = *static_cast<gint*>(position);
  g_timeout_add(static_cast<guint>(std::exchange(lateInsertMs, 0)), insertDeferred, nullptr);
  g_signal_stop_emission_by_name(editable, "insert-text");
}

// The entry's own accessible writes, made after the hold "late write" asks for.
void (*madeInsert)(AtkEditableText*, const gchar*, gint, gint*) = nullptr;
void (*madeDelete)(AtkEditableText*, gint, gint) = nullptr;
void lateInsert(AtkEditableText* text, const gchar* string, gint length, gint* position) {
  holdLoop(lateWriteMs);
  madeInsert(text, string, length, position);
}
void lateDelete(AtkEditableText* text, gint start, gint end) {
  holdLoop(lateWriteMs);
  madeDelete(text, start, end);
}

void holdWhenAsked(GtkWidget* entry) {
  g_signal_connect(entry, "insert-text", G_CALLBACK(deferInsert), nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(entry);
  auto* editable = static_cast<AtkEditableTextIface*>(
      g_type_interface_peek(G_OBJECT_GET_CLASS(accessible), ATK_TYPE_EDITABLE_TEXT));
  if (!editable || editable->delete_text == lateDelete) return;
  madeInsert = std::exchange(editable->insert_text, lateInsert);
  madeDelete = std::exchange(editable->delete_text, lateDelete);
}

void ignoreAccessibleWrites(GtkWidget* entry) {
  AtkObject* accessible = gtk_widget_get_accessible(entry);
  auto* editable = static_cast<AtkEditableTextIface*>(
      g_type_interface_peek(G_OBJECT_GET_CLASS(accessible), ATK_TYPE_EDITABLE_TEXT));
  if (!editable) return;
  editable->insert_text = ignoredInsert;
  editable->delete_text = ignoredRange;
  editable->set_text_contents = ignoredContents;
  editable->paste_text = ignoredPaste;
  editable->cut_text = ignoredRange;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  mainWindow = window;
  gtk_window_set_default_size(GTK_WINDOW(window), 360, 200);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(window), box);
  bool focus = false;
  bool maximized = false;  // over every other window of the screen
  bool selectOnFocus = false;
  GtkWidget* second = nullptr;
  GtkWidget* notebook = nullptr;  // pages with a tab each, the first one shown (an editor's)
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--focus-edit") {
      focus = true;
      continue;
    }
    if (flag == "--maximized") {
      maximized = true;
      continue;
    }
    if (flag == "--select-on-focus") {
      selectOnFocus = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const char* value = argv[++i];
    if (flag == "--title") {
      gtk_window_set_title(GTK_WINDOW(window), value);
    } else if (flag == "--second-title") {
      second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_default_size(GTK_WINDOW(second), 300, 160);
      gtk_window_set_title(GTK_WINDOW(second), value);
      gtk_container_add(GTK_CONTAINER(second), gtk_label_new(value));
    } else if (flag == "--password" || flag == "--second") {
      GtkWidget* entry = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(entry), value);
      if (flag == "--password") gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
      (flag == "--password" ? passwordEntry : secondEntry) = entry;
      entries.emplace_back(entry, value);
      gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    } else if (flag == "--entry" || flag == "--paste-only") {
      field = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(field), value);
      entries.emplace_back(field, value);
      gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
      if (flag == "--paste-only") ignoreAccessibleWrites(field);
    } else if (flag == "--tab-view" || flag == "--tab-behind") {
      if (!notebook) {
        notebook = gtk_notebook_new();
        gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);
      }
      GtkWidget* page = gtk_text_view_new();
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(page)), value, -1);
      const bool shown = flag == "--tab-view";
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page,
                               gtk_label_new(shown ? "shown.txt" : "behind.txt"));
      if (shown) field = page;
    } else if (flag == "--view") {
      field = gtk_text_view_new();
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
      gtk_text_buffer_set_text(buffer, value, -1);
      GtkTextIter end;
      gtk_text_buffer_get_end_iter(buffer, &end);
      gtk_text_buffer_place_cursor(buffer, &end);
      gtk_box_pack_start(GTK_BOX(box), field, TRUE, TRUE, 0);
    }
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (second) gtk_widget_show_all(second);
  if (maximized) gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  if (field) g_signal_connect(field, "key-press-event", G_CALLBACK(onFieldKey), nullptr);
  if (field && GTK_IS_ENTRY(field)) holdWhenAsked(field);
  if (field && selectOnFocus)
    g_signal_connect(field, "focus-in-event", G_CALLBACK(onFieldFocus), nullptr);
  if (field && GTK_IS_ENTRY(field))
    g_signal_connect(field, "notify::selection-bound", G_CALLBACK(onFieldSelection), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(onWindowKey), nullptr);
  g_signal_connect(gdk_keymap_get_for_display(gdk_display_get_default()), "state-changed",
                   G_CALLBACK(onModifiers), nullptr);
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    gdk_window_add_filter(nullptr, holdAnswer, nullptr);
  // The caret at the end, where a reply goes, as in the Qt probe.
  if (focus && field) focusField();
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, G_IO_IN, onInput, nullptr);
  g_idle_add(announce, window);
  gtk_main();
  return 0;
}
