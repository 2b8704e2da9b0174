/*
 * Looks at and drives windows over an X connection of its own, optionally with a top-level window
 * on it. Errors are ignored for the whole process, so the queries report a vanished window through
 * their return values. Clicks go through xdotool, a separate client, at coordinates worked out
 * here.
 */
#include "framework/support/x_test_window.h"

#include <X11/Xutil.h>

#include <cstdlib>

namespace zlt::test {

namespace {

// Xlib's default handler ends the process on a protocol error, such as a window destroyed between
// two calls; returning lets the failed call report it instead.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

X_test_window::X_test_window(int width, int height) {
    XInitThreads();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    // Windows that come and go under the dialog's thread are looked at here.
    XSetErrorHandler(ignore_errors);
    // Without a size the object is a connection only, and window stays 0.
    if (width <= 0 || height <= 0) return;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                 0x336666);
    XStoreName(display, window, "test game window");
    XMapWindow(display, window);
    // Waits until the server has handled the requests, so other connections can find the window
    // from here on.
    XSync(display, False);
}

X_test_window::~X_test_window() {
    if (display == nullptr) return;
    if (window != 0) XDestroyWindow(display, window);
    XCloseDisplay(display);
}

X_test_window::Geometry X_test_window::geometry(unsigned long of) {
    Geometry result;
    XWindowAttributes attributes;
    if (of == 0 || XGetWindowAttributes(display, of, &attributes) == 0) return result;
    result.x = attributes.x;
    result.y = attributes.y;
    result.width = attributes.width;
    result.height = attributes.height;
    // Viewable needs the ancestors mapped as well; a mapped window inside an unmapped one does not
    // count.
    result.viewable = attributes.map_state == IsViewable;
    result.exists = true;
    return result;
}

void X_test_window::screen_position(unsigned long of, int& x, int& y) {
    Window child;
    // Stays at 0, 0 when the translation fails.
    x = y = 0;
    XTranslateCoordinates(display, of, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

std::vector<uint32_t> X_test_window::pixels(unsigned long of, int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    // Null also when the window is not viewable or the rectangle reaches outside it.
    XImage* image = XGetImage(display, of, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out.push_back(static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
}

uint32_t X_test_window::pixel(unsigned long of, int x, int y) {
    std::vector<uint32_t> one = pixels(of, x, y, 1, 1);
    // Pixels are masked to 24 bits, so 0xFFFFFFFF cannot be a colour and marks a failed read.
    return one.empty() ? 0xFFFFFFFF : one[0];
}

int X_test_window::child_count(unsigned long of) {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, of, &root, &parent, &children, &count) == 0) return -1;
    if (children != nullptr) XFree(children);
    return static_cast<int>(count);
}

bool X_test_window::click_centre(unsigned long of) {
    Geometry box = geometry(of);
    if (!box.exists) return false;
    int x;
    int y;
    screen_position(of, x, y);
    // xdotool takes screen coordinates: a box 392 wide whose left edge is at 4 is clicked at x = 4
    // + 196 = 200.
    return run_tool("xdotool mousemove --sync " + std::to_string(x + box.width / 2) + " " +
                    std::to_string(y + box.height / 2) + " click 1");
}

bool X_test_window::bind_spare_keys(const std::vector<unsigned long>& keysyms) {
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int per_key = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_key);
    if (map == nullptr) return false;
    size_t next = 0;
    // Goes down from the highest keycode, giving each free key one symbol. The map holds per_key
    // entries per keycode: with first 8 and per_key 7, keycode 10 has entries 14 to 20, and all
    // must be NoSymbol.
    for (int code = last; code >= first && next < keysyms.size(); --code) {
        bool unused = true;
        for (int k = 0; k < per_key; ++k) unused = unused && map[(code - first) * per_key + k] == NoSymbol;
        if (!unused) continue;
        KeySym symbol = keysyms[next++];
        XChangeKeyboardMapping(display, code, 1, &symbol, 1);
    }
    XFree(map);
    // The new mapping must be in the server before xdotool, on its own connection, looks it up.
    XSync(display, False);
    // False when the free keys ran out; those bound so far stay bound.
    return next == keysyms.size();
}

bool run_tool(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace zlt::test
