/*
 * Draws and runs the text-input dialog with plain Xlib and Xft on a connection of its own. open
 * connects and creates a hidden layer window; create_dialog then builds the label, edit box and
 * buttons as children of the game window. handle_next_event redraws them, feeds keys to the edit
 * model and returns a button's identifier once one is pressed. end_run drops the windows but keeps
 * the connection, font and input method for the next run, while close releases everything. Apart
 * from the error handler, which takes a lock, nothing here is guarded, so one thread has to make
 * the calls.
 */
#include "framework/main_window/text_input_x11/text_input_x11_dialog.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "system/logger.h"
#include "system/logger_utility.h"
#include "system/mutex.h"

namespace zlt::framework {

namespace {

const char* const source = "framework/main_window/text_input_x11/text_input_x11_dialog";
const char* const window_title = "text input layer";

void log_error(const std::string& text, int line) {
    system::Logger::log(system::Log_type::Error, system::Logger_utility::debug_message(text.c_str(), source, line));
}

// Xlib's error handler is one per process and SDL has its own. Errors on the
// dialog's connections (a game window that went away, a focus change that
// came too late) are logged; everything else goes on to the handler before.
struct Error_handler_chain {
    system::Mutex lock;
    std::vector<Display*> displays;
    XErrorHandler previous = nullptr;
};

// A local static is built on first use, and the language makes that thread-safe.
Error_handler_chain& error_chain() {
    static Error_handler_chain chain;
    return chain;
}

// Xlib's default handler ends the process on an error; returning from this one lets the dialog
// carry on after a request that failed.
int on_x_error(Display* display, XErrorEvent* event) {
    Error_handler_chain& chain = error_chain();
    // Decided under the lock but acted on after it is released, so neither the logger nor the
    // earlier handler runs while the lock is held.
    bool ours;
    {
        std::lock_guard<system::Mutex> hold(chain.lock);
        ours = std::find(chain.displays.begin(), chain.displays.end(), display) != chain.displays.end();
    }
    if (!ours) return chain.previous != nullptr ? chain.previous(display, event) : 0;
    log_error("text input: X error " + std::to_string(event->error_code) + " in request " +
                  std::to_string(event->request_code) + ". ",
              __LINE__);
    return 0;
}

void watch_errors(Display* display) {
    static std::once_flag installed;
    // Must happen once only. A second installation would get on_x_error back as the previous
    // handler, and an error on a foreign display would then call itself without end.
    std::call_once(installed, [] { error_chain().previous = XSetErrorHandler(on_x_error); });
    Error_handler_chain& chain = error_chain();
    std::lock_guard<system::Mutex> hold(chain.lock);
    chain.displays.push_back(display);
}

void unwatch_errors(Display* display) {
    Error_handler_chain& chain = error_chain();
    std::lock_guard<system::Mutex> hold(chain.lock);
    chain.displays.erase(std::remove(chain.displays.begin(), chain.displays.end(), display), chain.displays.end());
    // The chain lives as long as the process; its storage goes with the last display.
    if (chain.displays.empty()) std::vector<Display*>().swap(chain.displays);
}

// Borrows the edit model's own decoder, so labels, captions and typed text are all converted
// alike.
std::u32string to_u32(const std::string& utf8) {
    Text_input_x11_edit converter;
    converter.set_text(utf8);
    return converter.text;
}

// Without an input method: Latin-1 and Unicode key symbols.
std::u32string keysym_text(KeySym keysym) {
    // In these two ranges the key symbol equals the code point, for example 0xE9 for U+00E9. The
    // gap from 0x7F to 0x9F holds control characters and gives no text.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return std::u32string(1, static_cast<char32_t>(keysym));
    // Other characters are coded as 0x1000000 plus the code point: 0x10020AC gives U+20AC. The
    // bounds stand for U+0100 and U+10FFFF. Keys outside both ranges, such as Shift, give an empty
    // string.
    if (keysym >= 0x1000100 && keysym <= 0x110FFFF) return std::u32string(1, static_cast<char32_t>(keysym - 0x1000000));
    return std::u32string();
}

// The border is drawn inside the box, so the box keeps its size.
void draw_frame(XftDraw* draw, const XftColor& color, int width, int height) {
    XftDrawRect(draw, &color, 0, 0, width, 1);
    XftDrawRect(draw, &color, 0, height - 1, width, 1);
    XftDrawRect(draw, &color, 0, 0, 1, height);
    XftDrawRect(draw, &color, width - 1, 0, 1, height);
}

}  // namespace

Text_input_x11_dialog::~Text_input_x11_dialog() { close(); }

bool Text_input_x11_dialog::open(const std::string& display_name, unsigned long parent_window) {
    if (parent_window == 0) {
        log_error("text input: no game window. ", __LINE__);
        return false;
    }
    // The connection of an earlier run is reused as long as the display's name is the same. A game
    // window that is gone makes open fail but leaves the connection in place.
    if (display != nullptr && display_name != connected_name) close();
    if (display == nullptr && !connect(display_name)) return false;
    parent = parent_window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, parent, &attributes) == 0) {
        log_error("text input: the game window is gone. ", __LINE__);
        return false;
    }
    // Never mapped and never seen: it only marks the run of this thread.
    Text_input_x11_layout::Box off_screen;
    off_screen.x = -1;
    off_screen.y = -1;
    layer_window = create_child(off_screen, BlackPixel(display, screen), 0);
    XFlush(display);
    return true;
}

bool Text_input_x11_dialog::connect(const std::string& display_name) {
    // For an empty name Xlib gets null and reads DISPLAY itself.
    display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr) {
        log_error("text input: XOpenDisplay fail. " + display_name + " ", __LINE__);
        return false;
    }
    connected_name = display_name;
    // Registered before the first requests that could fail, so their errors are logged here and
    // not passed to the handler before.
    watch_errors(display);
    screen = DefaultScreen(display);
    // The screen's own visual, not the game window's: SDL picks a DirectColor
    // visual with a private colormap that has no cell to give.
    visual = DefaultVisual(display, screen);
    depth = DefaultDepth(display, screen);
    colormap = DefaultColormap(display, screen);
    if (!font.open(display, screen)) {
        log_error("text input: no font for the pattern " + std::string(Text_input_x11_font::pattern) + ". ",
                  __LINE__);
        // close also copes with a half-made connection: past the display test, the windows,
        // drawing objects and input method are each checked before they are released.
        close();
        return false;
    }
    // First the input method the user's environment names, then Xlib's built-in one. If both fail
    // the dialog still works, because handle_key falls back to plain key symbols.
    if (XSetLocaleModifiers("") != nullptr) input_method = XOpenIM(display, nullptr, nullptr, nullptr);
    if (input_method == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
        input_method = XOpenIM(display, nullptr, nullptr, nullptr);
    if (input_method == nullptr) log_error("text input: XOpenIM fail; Latin-1 keys only. ", __LINE__);
    return true;
}

void Text_input_x11_dialog::end_run() {
    if (display == nullptr) return;
    destroy_dialog();
    if (layer_window != 0) XDestroyWindow(display, layer_window);
    layer_window = 0;
    // Waits until the server has handled the requests, so that errors from destroying windows
    // arrive while this display is still being watched.
    XSync(display, False);
}

// Goes from the dependent to the basic: windows and input context, input method, font, then the
// connection they all need. The display leaves the watch list before XCloseDisplay, since its
// address could be reused for another connection afterwards.
void Text_input_x11_dialog::close() {
    if (display == nullptr) return;
    end_run();
    if (input_method != nullptr) XCloseIM(input_method);
    input_method = nullptr;
    font.close();
    unwatch_errors(display);
    XCloseDisplay(display);
    display = nullptr;
    connected_name.clear();
}

bool Text_input_x11_dialog::is_event_pending() { return display != nullptr && XPending(display) > 0; }

unsigned long Text_input_x11_dialog::create_child(const Text_input_x11_layout::Box& box, unsigned long background,
                                                  long events) {
    XSetWindowAttributes attributes;
    attributes.background_pixel = background;
    // Border and colormap are given explicitly because the visual may differ from the parent's.
    // Left at their defaults they would be taken from the parent, and the server would refuse the
    // window with a BadMatch error.
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    attributes.event_mask = events;
    Window window = XCreateWindow(display, parent, box.x, box.y, static_cast<unsigned>(box.width),
                                  static_cast<unsigned>(box.height), 0, depth, InputOutput, visual,
                                  CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XStoreName(display, window, window_title);
    return window;
}

void Text_input_x11_dialog::make_color(unsigned red, unsigned green, unsigned blue, XftColor& color) {
    XRenderColor value;
    // The factor 257 stretches 0..255 over the full 16 bits: 255 becomes 65535 and 122 becomes
    // 31354.
    value.red = static_cast<unsigned short>(red * 257);
    value.green = static_cast<unsigned short>(green * 257);
    value.blue = static_cast<unsigned short>(blue * 257);
    value.alpha = 0xFFFF;
    XftColorAllocValue(display, visual, colormap, &value, &color);
}

void Text_input_x11_dialog::make_color(const uint8_t* rgb, XftColor& color) {
    static const uint8_t none[4] = {0, 0, 0, 0};
    // A missing colour is drawn as black.
    if (rgb == nullptr) rgb = none;
    make_color(rgb[0], rgb[1], rgb[2], color);
}

void Text_input_x11_dialog::free_colors() {
    if (!colors_made) return;
    // This list has to match the seven colours create_dialog makes; colors_made stands for all of
    // them together.
    for (XftColor* color : {&label_foreground, &label_background, &black, &white, &border, &face, &face_held})
        XftColorFree(display, visual, colormap, color);
    colors_made = false;
}

// Lets the edit model break lines by the real font widths without knowing Xft. The function holds
// a pointer to this dialog and must not outlive it.
Text_input_x11_edit::Measure Text_input_x11_dialog::measure() {
    return [this](const char32_t* text, size_t count) { return font.get_width(text, count); };
}

// Both failures come before anything new is created, so a false return leaves nothing to release.
// An earlier dialog is destroyed first. The layout uses the game window's size at this moment and
// is not computed again while the dialog shows.
bool Text_input_x11_dialog::create_dialog(const Content& content) {
    if (display == nullptr) return false;
    destroy_dialog();
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, parent, &attributes) == 0) return false;
    const int line = font.get_height();
    Text_input_x11_layout layout;
    layout.compute(attributes.width, attributes.height, line, content.mode);
    mode = content.mode;
    ok_id = content.ok_id;

    make_color(content.text_color, label_foreground);
    make_color(content.background_color, label_background);
    make_color(0, 0, 0, black);
    make_color(255, 255, 255, white);
    make_color(122, 122, 122, border);
    make_color(225, 225, 225, face);
    make_color(204, 228, 247, face_held);
    colors_made = true;

    label_text = to_u32(content.label);
    label_width = layout.label.width;
    label_height = layout.label.height;
    label_panel = create_child(layout.label, label_background.pixel, ExposureMask);
    label_draw = XftDrawCreate(display, label_panel, visual, colormap);
    // Shaped before it is mapped, so the full box of the label is not seen first.
    shape_label(label_width, label_height);

    edit.set_mode(content.mode);
    edit.set_text(content.text);
    edit_width = layout.edit.width;
    edit_height = layout.edit.height;
    long edit_events = ExposureMask | KeyPressMask | ButtonPressMask;
    edit_panel = create_child(layout.edit, white.pixel, edit_events);
    edit_draw = XftDrawCreate(display, edit_panel, visual, colormap);
    if (input_method != nullptr) {
        input_context = XCreateIC(input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                  edit_panel, XNFocusWindow, edit_panel, nullptr);
        long filter_events = 0;
        // XGetICValues returns null on success. The input method may need event types of its own,
        // and XSelectInput replaces the whole mask, so the edit box's events have to be included
        // again.
        if (input_context != nullptr && XGetICValues(input_context, XNFilterEvents, &filter_events, nullptr) == nullptr)
            XSelectInput(display, edit_panel, edit_events | filter_events);
    }

    const long button_events = ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
    Button* buttons[2] = {&ok_button, &cancel_button};
    const Text_input_x11_layout::Box* boxes[2] = {&layout.ok, &layout.cancel};
    const std::string* captions[2] = {&content.ok_text, &content.cancel_text};
    const int ids[2] = {content.ok_id, content.cancel_id};
    for (int i = 0; i < 2; ++i) {
        Button& button = *buttons[i];
        // Clears the held and inside state of the last dialog. The old window and drawing object
        // were already released by destroy_dialog above, so overwriting them loses nothing.
        button = Button();
        button.caption = to_u32(*captions[i]);
        button.id = ids[i];
        button.width = boxes[i]->width;
        button.height = boxes[i]->height;
        button.window = create_child(*boxes[i], face.pixel, button_events);
        button.draw = XftDrawCreate(display, button.window, visual, colormap);
    }
    ok_panel = ok_button.window;
    cancel_panel = cancel_button.window;

    int revert = 0;
    Window focus = None;
    // Read before focus_edit takes the focus, since give_back_focus returns it to whoever has it
    // now.
    XGetInputFocus(display, &focus, &revert);
    previous_focus = focus;
    for (unsigned long window : {label_panel, edit_panel, ok_panel, cancel_panel}) XMapWindow(display, window);
    // Drawn at once instead of waiting for the first Expose. If the game window is hidden this
    // drawing is lost, and the Expose that comes when it appears repeats it.
    draw_label();
    draw_edit();
    draw_button(ok_button);
    draw_button(cancel_button);
    focus_edit();
    // The focus is set before anyone learns that the dialog shows.
    XSync(display, False);
    return true;
}

// The focus goes back first, while edit_panel still exists to compare with. The input context and
// the drawing objects go before the windows they refer to. Everything is zeroed, so the repeated
// calls from on_command, end_run and create_dialog find nothing left to release.
void Text_input_x11_dialog::destroy_dialog() {
    if (display == nullptr) return;
    give_back_focus();
    if (input_context != nullptr) XDestroyIC(input_context);
    input_context = nullptr;
    for (XftDraw** draw : {&label_draw, &edit_draw, &ok_button.draw, &cancel_button.draw}) {
        if (*draw != nullptr) XftDrawDestroy(*draw);
        *draw = nullptr;
    }
    for (unsigned long* window : {&label_panel, &edit_panel, &ok_panel, &cancel_panel}) {
        if (*window != 0) XDestroyWindow(display, *window);
        *window = 0;
    }
    // The same windows as ok_panel and cancel_panel, destroyed once in the loop above; here only
    // the second copy of each number is cleared.
    ok_button.window = 0;
    cancel_button.window = 0;
    free_colors();
    XFlush(display);
}

void Text_input_x11_dialog::hide_layer_window() {
    if (display == nullptr || layer_window == 0) return;
    // A window of 1 x 1 at -1, -1 lies wholly outside its parent.
    XMoveResizeWindow(display, layer_window, -1, -1, 1, 1);
    XFlush(display);
}

// The label shows only where its text lies, over the cells of its characters.
void Text_input_x11_dialog::shape_label(int width, int height) {
    int event_base = 0;
    int error_base = 0;
    // Without the Shape extension the label simply stays a full rectangle.
    if (!XShapeQueryExtension(display, &event_base, &error_base)) return;
    XRectangle area;
    area.x = 0;
    area.y = 0;
    // Limited to the window: text 80 wide in a label of 300 gives 80, text 400 wide gives 300.
    area.width = static_cast<unsigned short>(std::min(font.get_width(label_text.data(), label_text.size()), width));
    area.height = static_cast<unsigned short>(std::min(font.get_height(), height));
    // An empty label passes no rectangles, which sets an empty shape, so nothing of the label
    // shows.
    const int count = area.width > 0 && area.height > 0 ? 1 : 0;
    XShapeCombineRectangles(display, label_panel, ShapeBounding, 0, 0, &area, count, ShapeSet, Unsorted);
}

void Text_input_x11_dialog::draw_label() {
    if (label_draw == nullptr) return;
    XftDrawRect(label_draw, &label_background, 0, 0, label_width, label_height);
    font.draw(label_draw, label_foreground, 0, 0, label_text.data(), label_text.size());
}

void Text_input_x11_dialog::draw_edit() {
    if (edit_draw == nullptr) return;
    const int line = std::max(1, font.get_height());
    // Leaves 2 pixels on each side, one for the frame and one of space: a box 200 wide has 196 for
    // text. The floor of 1 keeps a tiny box from giving a zero or negative width.
    const int inner = std::max(1, edit_width - 4);
    edit.layout(inner, measure());
    // Counts whole rows only: a box 100 high with lines of 20 shows (100 - 4) / 20 = 4. The rows
    // have to be laid out before this, as the scrolling and the caret's row depend on them.
    const int visible = edit.is_multi_line() ? std::max(1, (edit_height - 4) / line) : 1;
    edit.scroll_to_caret(visible);
    XftDrawRect(edit_draw, &white, 0, 0, edit_width, edit_height);
    // The rows and the caret are used as indexes into this string, so it must have one character
    // for each character of the edit's text.
    const std::u32string shown = edit.get_shown_text();
    const size_t caret_row = edit.caret_row();
    for (size_t r = edit.first_row; r < edit.rows.size() && r < edit.first_row + visible; ++r) {
        const Text_input_x11_edit::Row& row = edit.rows[r];
        const int y = 2 + static_cast<int>(r - edit.first_row) * line;
        font.draw(edit_draw, black, 2, y, shown.data() + row.begin, row.end - row.begin);
        if (r == caret_row) {
            // With row.begin 10 and the caret at 13, the three characters before the caret are
            // measured. The minimum keeps the unsigned subtraction from wrapping if the caret lies
            // before the row; x is then 2.
            const size_t start = std::min(row.begin, edit.caret);
            const int x = 2 + font.get_width(shown.data() + start, edit.caret - start);
            XftDrawRect(edit_draw, &black, x, y, 1, line);
        }
    }
    // Drawn last, so that text reaching the edge does not cover the border.
    draw_frame(edit_draw, border, edit_width, edit_height);
}

void Text_input_x11_dialog::draw_button(Button& button) {
    if (button.draw == nullptr) return;
    // A held button looks pressed only while the pointer is on it, which shows that letting go
    // elsewhere does nothing.
    const XftColor& fill = button.held && button.inside ? face_held : face;
    XftDrawRect(button.draw, &fill, 0, 0, button.width, button.height);
    draw_frame(button.draw, border, button.width, button.height);
    const int text_width = font.get_width(button.caption.data(), button.caption.size());
    // Centres the caption: 80 wide with text of 30 starts at 25. A wider caption gets a negative
    // start and is cut equally on both sides.
    const int x = (button.width - text_width) / 2;
    const int y = (button.height - font.get_height()) / 2;
    font.draw(button.draw, black, x, y, button.caption.data(), button.caption.size());
}

Text_input_x11_dialog::Button* Text_input_x11_dialog::find_button(unsigned long window) {
    // The test for 0 matters after destroy_dialog, when both buttons hold 0 and a window number of
    // 0 would match the first.
    if (window != 0 && window == ok_button.window) return &ok_button;
    if (window != 0 && window == cancel_button.window) return &cancel_button;
    return nullptr;
}

void Text_input_x11_dialog::focus_edit() {
    if (edit_panel == 0) return;
    XWindowAttributes attributes;
    // Focus on a window that is not viewable is an error; a dialog over a
    // hidden game window gets the focus when it is clicked.
    if (XGetWindowAttributes(display, edit_panel, &attributes) != 0 && attributes.map_state == IsViewable)
        XSetInputFocus(display, edit_panel, RevertToParent, CurrentTime);
    if (input_context != nullptr) XSetICFocus(input_context);
}

// Left to itself X would hand the focus to the game window's drawing window,
// which takes no keys: the game would get none after the dialog.
void Text_input_x11_dialog::give_back_focus() {
    if (edit_panel == 0) return;
    int revert = 0;
    Window focus = None;
    XGetInputFocus(display, &focus, &revert);
    // If the user has moved the focus to another window meanwhile, it is left there.
    if (focus != edit_panel) return;
    // PointerRoot is a special value and not a window, so it must not reach XGetWindowAttributes
    // below.
    if (previous_focus == PointerRoot) {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        return;
    }
    XWindowAttributes attributes;
    // The window that had the focus may have been destroyed or hidden while the dialog was up; the
    // focus then follows the pointer instead.
    if (previous_focus != None && XGetWindowAttributes(display, previous_focus, &attributes) != 0 &&
        attributes.map_state == IsViewable)
        XSetInputFocus(display, previous_focus, RevertToPointerRoot, CurrentTime);
    else
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

// Returns the OK button's identifier when Enter is pressed in a box that is not multi-line, so
// that Enter acts as a click on OK; every other key gives 0.
int Text_input_x11_dialog::handle_key(XKeyEvent& event) {
    char buffer[256];
    std::string typed;
    KeySym keysym = NoSymbol;
    int length = 0;
    Status status = XLookupNone;
    if (input_context != nullptr) {
        length = Xutf8LookupString(input_context, &event, buffer, sizeof(buffer), &keysym, &status);
        if (status == XBufferOverflow) {
            // On overflow length is the size needed and nothing was stored, so the same event is
            // looked up again with enough room.
            std::vector<char> large(static_cast<size_t>(length) + 1);
            length = Xutf8LookupString(input_context, &event, large.data(), length, &keysym, &status);
            typed.assign(large.data(), static_cast<size_t>(std::max(length, 0)));
        } else if (status == XLookupChars || status == XLookupBoth) {
            typed.assign(buffer, static_cast<size_t>(std::max(length, 0)));
        }
        // For other statuses Xlib does not set the key symbol. Text committed by an input method
        // arrives without one, and NoSymbol sends it to the default branch to be inserted.
        if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
    } else {
        XLookupString(&event, buffer, sizeof(buffer), &keysym, nullptr);
    }
    bool changed = false;
    // The key symbol is looked at before the text: Backspace, for one, also yields a control
    // character, which would otherwise be inserted.
    switch (keysym) {
    case XK_BackSpace: changed = edit.backspace(); break;
    case XK_Delete:
    case XK_KP_Delete: changed = edit.delete_forward(); break;
    case XK_Left:
    case XK_KP_Left: changed = edit.left(); break;
    case XK_Right:
    case XK_KP_Right: changed = edit.right(); break;
    case XK_Up:
    case XK_KP_Up: changed = edit.up(); break;
    case XK_Down:
    case XK_KP_Down: changed = edit.down(); break;
    case XK_Home:
    case XK_KP_Home: changed = edit.home(); break;
    case XK_End:
    case XK_KP_End: changed = edit.end(); break;
    case XK_Return:
    case XK_KP_Enter:
        if (!edit.is_multi_line()) return ok_id;
        // The width has to be the same as the inner width in draw_edit, so that insert measures
        // against the rows that will be drawn.
        changed = edit.insert(U"\n", std::max(1, edit_width - 4), measure());
        break;
    default: {
        std::u32string chars = input_context != nullptr ? to_u32(typed) : keysym_text(keysym);
        changed = edit.insert(chars, std::max(1, edit_width - 4), measure());
        break;
    }
    }
    if (changed) draw_edit();
    return 0;
}

// XNextEvent blocks when the queue is empty, so is_event_pending has to have returned true first;
// otherwise the loop could not notice a stop.
int Text_input_x11_dialog::handle_next_event() {
    XEvent event;
    XNextEvent(display, &event);
    // The input method sees every event first. One it takes, such as a key in the middle of a
    // compose sequence, must not be handled again here.
    if (XFilterEvent(&event, None)) return 0;
    const unsigned long window = event.xany.window;
    int pressed = 0;
    switch (event.type) {
    case Expose:
        // A nonzero count means more Expose events follow for this window. Each drawing covers the
        // whole window, so once, at the last of them, is enough.
        if (event.xexpose.count != 0) break;
        if (window == label_panel) draw_label();
        if (window == edit_panel) draw_edit();
        if (Button* button = find_button(window)) draw_button(*button);
        break;
    case KeyPress:
        if (edit_panel != 0) pressed = handle_key(event.xkey);
        break;
    case ButtonPress:
        if (window == edit_panel) focus_edit();
        if (Button* button = find_button(window)) {
            if (event.xbutton.button == Button1) {
                button->held = true;
                button->inside = true;
                draw_button(*button);
            }
        }
        break;
    case ButtonRelease:
        if (Button* button = find_button(window)) {
            // A click counts only if it began on this button. X sends the release to the window
            // that got the press, even when the pointer has left it, so the position has to be
            // checked as well.
            if (event.xbutton.button == Button1 && button->held) {
                button->held = false;
                const bool inside = event.xbutton.x >= 0 && event.xbutton.y >= 0 && event.xbutton.x < button->width &&
                                    event.xbutton.y < button->height;
                draw_button(*button);
                if (inside) pressed = button->id;
            }
        }
        break;
    case MappingNotify:
        // Xlib keeps a copy of the keyboard map; without this, keys would be read by the old
        // layout after a change.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    case EnterNotify:
    case LeaveNotify:
        if (Button* button = find_button(window)) {
            // Followed even when the button is not held, but the look depends on it only while
            // held, so only then is it redrawn.
            button->inside = event.type == EnterNotify;
            if (button->held) draw_button(*button);
        }
        break;
    default:
        break;
    }
    XFlush(display);
    return pressed;
}

}  // namespace zlt::framework
