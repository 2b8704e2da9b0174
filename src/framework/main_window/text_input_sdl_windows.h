#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/main_window/text_input_param.h"
#include "system/process_template.h"

namespace zlt::framework {

class Text_input_x11_dialog;

// The text-input dialog over the game window: a label, an edit box and OK and
// Cancel, shown by a thread of its own that runs the dialog's message loop as
// one long job. A request is shown when that thread sees it; OK or Cancel
// calls the request's callback on that thread and ends the loop, and the main
// loop's service() then starts the thread anew.
class Text_input_sdl_windows {
public:
    using Process = system::Process;

    class Window_job : public Process::Worker_job_process {
    public:
        // The message loop; ends when the layer window is destroyed or the
        // channel is stopped.
        int on_execute(Worker_thread& thread) override;
        int on_end() override { return 0; }

        Text_input_sdl_windows* owner = nullptr;
    };

    struct Mode {
        enum Enum { Single_line = 0, Multi_line = 1, Password = 2 };
    };

    Text_input_sdl_windows();
    virtual ~Text_input_sdl_windows();
    Text_input_sdl_windows(const Text_input_sdl_windows&) = delete;
    Text_input_sdl_windows& operator=(const Text_input_sdl_windows&) = delete;

    // The game window (an X window on the display of that name, "" for
    // $DISPLAY) and a fresh start: no request, nothing shown, no restart.
    void set_parent(unsigned long window, const std::string& display_name);
    // Closes the layer window, which ends the message loop, and forgets the
    // game window.
    void clear_parent();
    // Any thread. Copies the request, then raises shown and, last, request.
    // Refused (false, logged) while another request waits or a dialog shows:
    // the fields of a shown dialog never change under it.
    bool request_input(const Text_input_param& param, int32_t mode);
    // The same, refused without a log line.
    bool try_request_input(const Text_input_param& param, int32_t mode);
    // Main thread, once a frame: queues the message loop when the thread is
    // idle, collects its end and, after a dialog's end, joins the thread and
    // starts it anew, which lets the next request through. True when it did.
    bool service();
    // A dialog has ended and the main loop has not restarted the thread yet:
    // nothing shows and nothing waits, but a request is still refused.
    bool is_closing() const;

    // Text-input thread: builds the dialog's windows from the request; false
    // when they cannot be built.
    bool create_dialog();
    // Text-input thread: the edit box's text in UTF-8.
    std::string get_edit_string();
    // Text-input thread: what a button press does, by the button's identifier.
    void on_command(int id);

    std::atomic<unsigned long> parent{0};
    std::string display_name;

    std::string label;
    uint8_t text_color[4] = {0, 0, 0, 0};
    uint8_t background_color[4] = {0, 0, 0, 0};
    std::string text;
    std::string ok_text;
    std::string cancel_text;
    Text_input_param::Callback callback;
    int32_t mode = Mode::Single_line;

    // Written on the text-input thread, read anywhere; 0 when none.
    std::atomic<unsigned long> layer_window{0};
    // Not 0 exactly while a dialog shows.
    std::atomic<unsigned long> label_panel{0};
    std::atomic<unsigned long> edit_panel{0};
    std::atomic<unsigned long> ok_panel{0};
    std::atomic<unsigned long> cancel_panel{0};
    // The height of a line of the dialog's text, measured when it was built.
    std::atomic<int32_t> line_height{0};

    const int32_t label_id = 1001;
    const int32_t edit_id = 1002;
    const int32_t ok_id = 1003;
    const int32_t cancel_id = 1004;

    // A request waits to be shown.
    std::atomic<int32_t> request{0};
    // From a request until the main loop restarts the thread after its dialog.
    std::atomic<int32_t> shown{0};
    // The layer window was destroyed: the main loop restarts the thread.
    std::atomic<int32_t> restart{0};
    // The cross-thread stand-in for a posted destroy message to the layer window.
    std::atomic<int32_t> destroy_posted{0};

    Process process;
    Window_job window_job;

private:
    void post_destroy();
    void on_layer_destroyed();
    void forget_dialog();
    // A request whose dialog cannot be built ends as Cancel with its initial
    // text, so that its script hears of it and the main loop restarts the
    // thread (which clears shown and lets input through again).
    void cancel_request();
    // A password leaves no copy of itself behind in the dialog's fields.
    void wipe_secrets();

    // The loop's side of X, kept from run to run; text-input thread only.
    std::unique_ptr<Text_input_x11_dialog> dialog;
};

}  // namespace zlt::framework
