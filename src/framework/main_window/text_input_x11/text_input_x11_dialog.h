#pragma once
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "framework/main_window/text_input_x11/text_input_x11_edit.h"
#include "framework/main_window/text_input_x11/text_input_x11_font.h"
#include "framework/main_window/text_input_x11/text_input_x11_layout.h"

namespace zlt::framework {

// The text-input thread's side of X: a connection of its own, the hidden
// layer window that marks one run of its message loop and, while a dialog
// shows, the label, edit box and two buttons as child windows of the game
// window, drawn with Xft, typed into through XIM. Used by one thread at a
// time. The connection outlives a run and goes only with close: libXrender
// can keep its record of a closed connection, and a new one opened at the
// same address then sends Render requests with a stale opcode.
class Text_input_x11_dialog {
public:
    struct Content {
        std::string label;
        const uint8_t* text_color = nullptr;
        const uint8_t* background_color = nullptr;
        std::string text;
        std::string ok_text;
        std::string cancel_text;
        int mode = 0;
        int ok_id = 0;
        int cancel_id = 0;
    };

    Text_input_x11_dialog() = default;
    ~Text_input_x11_dialog();
    Text_input_x11_dialog(const Text_input_x11_dialog&) = delete;
    Text_input_x11_dialog& operator=(const Text_input_x11_dialog&) = delete;

    // Starts a run: connects to the display of that name unless already
    // connected to it, and creates the layer window inside `parent`; false
    // (logged) when either fails.
    bool open(const std::string& display_name, unsigned long parent);
    // Ends a run: the dialog and the layer window go, the connection stays.
    void end_run();
    void close();
    // A run is on: connected, with a layer window.
    bool is_open() const { return display != nullptr && layer_window != 0; }
    unsigned long get_layer_window() const { return layer_window; }
    bool is_event_pending();
    // Handles one event; returns the identifier of the button it pressed
    // (Return in a one-line box presses OK), else 0.
    int handle_next_event();

    // Builds and shows the dialog over the whole game window and gives the
    // edit box the keyboard focus.
    bool create_dialog(const Content& content);
    void destroy_dialog();
    // Moves the layer window out of sight.
    void hide_layer_window();
    std::string get_edit_string() const { return edit.get_text(); }
    // Overwrites what the edit box holds (a password's characters).
    void wipe_edit() { edit.wipe(); }
    // The height of a line of the dialog's text (L).
    int get_line_height() const { return font.get_height(); }

    unsigned long label_panel = 0;
    unsigned long edit_panel = 0;
    unsigned long ok_panel = 0;
    unsigned long cancel_panel = 0;

private:
    struct Button {
        unsigned long window = 0;
        XftDraw* draw = nullptr;
        std::u32string caption;
        int id = 0;
        int width = 1;
        int height = 1;
        bool held = false;
        bool inside = false;
    };

    bool connect(const std::string& display_name);
    unsigned long create_child(const Text_input_x11_layout::Box& box, unsigned long background, long events);
    void make_color(const uint8_t* rgb, XftColor& color);
    void make_color(unsigned red, unsigned green, unsigned blue, XftColor& color);
    void free_colors();
    void shape_label(int width, int height);
    void draw_label();
    void draw_edit();
    void draw_button(Button& button);
    Button* find_button(unsigned long window);
    void focus_edit();
    void give_back_focus();
    int handle_key(XKeyEvent& event);
    Text_input_x11_edit::Measure measure();

    Display* display = nullptr;
    std::string connected_name;
    int screen = 0;
    unsigned long parent = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    unsigned long layer_window = 0;
    Text_input_x11_font font;
    XIM input_method = nullptr;
    // Where the keyboard focus was before the dialog took it.
    unsigned long previous_focus = 0;
    XIC input_context = nullptr;

    int mode = 0;
    int ok_id = 0;
    std::u32string label_text;
    XftDraw* label_draw = nullptr;
    int label_width = 1;
    int label_height = 1;
    XftDraw* edit_draw = nullptr;
    int edit_width = 1;
    int edit_height = 1;
    Text_input_x11_edit edit;
    Button ok_button;
    Button cancel_button;
    bool colors_made = false;
    XftColor label_foreground;
    XftColor label_background;
    XftColor black;
    XftColor white;
    XftColor border;
    XftColor face;
    XftColor face_held;
};

}  // namespace zlt::framework
