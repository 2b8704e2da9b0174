/*
 * Carries one text-input request at a time between the threads that ask and the thread that runs
 * the dialog. try_request_input copies the request and raises a flag; the job's loop sees it,
 * builds the dialog, feeds it X events and calls the callback when a button ends it. The end
 * travels back through destroy_posted and then restart, on which service() replaces the thread and
 * clears shown, so that a new request can enter. The atomics order these steps; the plain request
 * fields rely on that order.
 */
#include "framework/main_window/text_input_sdl_windows.h"

#include <chrono>
#include <memory>
#include <thread>

#include "framework/main_window/text_input_x11/text_input_x11_dialog.h"
#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::framework {

namespace {

const char* const source = "framework/main_window/text_input_sdl_windows";

void wipe(std::string& text) { Text_input_x11_edit::wipe(text); }

}  // namespace

Text_input_sdl_windows::Text_input_sdl_windows() {
    window_job.process = &process;
    window_job.owner = this;
}

Text_input_sdl_windows::~Text_input_sdl_windows() {
    post_destroy();
    parent.store(0);
    // Joins the thread before the job and the fields it uses go.
    process.fin();
}

void Text_input_sdl_windows::set_parent(unsigned long window, const std::string& name) {
    display_name = name;
    parent.store(window);
    request.store(0);
    shown.store(0);
    restart.store(0);
}

void Text_input_sdl_windows::clear_parent() {
    post_destroy();
    parent.store(0);
}

void Text_input_sdl_windows::post_destroy() {
    // The exchange lets just one caller post for a given layer window: a second call, or one with
    // no layer window, finds 0 and posts nothing.
    if (layer_window.exchange(0) != 0) destroy_posted.store(1);
}

bool Text_input_sdl_windows::request_input(const Text_input_param& param, int32_t new_mode) {
    if (try_request_input(param, new_mode)) return true;
    system::Logger::log(system::Log_type::Warn,
                        system::Logger_utility::debug_message(
                            "text input: refused, another request is waiting or showing. ", source, __LINE__));
    return false;
}

bool Text_input_sdl_windows::is_closing() const {
    return shown.load() != 0 && request.load() == 0 && label_panel.load() == 0;
}

bool Text_input_sdl_windows::try_request_input(const Text_input_param& param, int32_t new_mode) {
    int32_t idle = 0;
    // The exchange claims the slot: of several threads asking at once one turns shown from 0 to 1,
    // and the others leave before touching any field.
    if (request.load() != 0 || !shown.compare_exchange_strong(idle, 1)) return false;
    label = param.label;
    for (int i = 0; i < 4; ++i) {
        text_color[i] = param.text_color[i];
        background_color[i] = param.background_color[i];
    }
    text = param.text;
    ok_text = param.ok_text;
    cancel_text = param.cancel_text;
    callback = param.callback;
    mode = new_mode;
    // Raised last, with release order: the loop's acquire load of request then also sees all the
    // fields copied above.
    request.store(1, std::memory_order_release);
    return true;
}

int Text_input_sdl_windows::Window_job::on_execute(Worker_thread& thread) {
    Text_input_sdl_windows& input = *owner;
    // A destroy posted to an earlier run's layer window is not meant for this one.
    input.destroy_posted.store(0);
    if (!input.dialog) input.dialog = std::make_unique<Text_input_x11_dialog>();
    Text_input_x11_dialog& x11 = *input.dialog;
    // A failed open does not end the run. layer_window stays 0 and the loop goes on, so that a
    // later request is taken up and answered as Cancel if its dialog cannot be built.
    if (input.layer_window.load() == 0 && x11.open(input.display_name, input.parent.load()))
        input.layer_window.store(x11.get_layer_window());
    for (;;) {
        if (thread.stop_requested.load() != 0) break;
        // This is how a finished dialog leaves the loop: on_command posts the destroy, the next
        // pass takes it here, and on_layer_destroyed raises restart for service().
        if (input.destroy_posted.exchange(0) != 0) {
            input.on_layer_destroyed();
            break;
        }
        // Events go before requests, and the continue drains them all without the sleep below,
        // which is for an idle pass only.
        if (x11.is_event_pending()) {
            int pressed = x11.handle_next_event();
            if (pressed != 0) input.on_command(pressed);
            continue;
        }
        if (input.request.load(std::memory_order_acquire) != 0 && input.label_panel.load() == 0) {
            // create_dialog raises label_panel before request drops to 0. In the other order
            // is_closing could see neither and report an end while the dialog is just appearing.
            const bool built = input.create_dialog();
            input.request.store(0);
            if (!built) {
                input.cancel_request();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The published window numbers are cleared before the windows are destroyed, so other threads
    // do not pick up a number that no longer names a window.
    input.forget_dialog();
    // The next run keeps the connection, unless the thread is stopped or the
    // game window has gone.
    if (thread.stop_requested.load() != 0 || input.parent.load() == 0)
        x11.close();
    else
        x11.end_run();
    input.layer_window.store(0);
    return 0;
}

bool Text_input_sdl_windows::create_dialog() {
    if (dialog == nullptr || !dialog->is_open()) return false;
    Text_input_x11_dialog::Content content;
    content.label = label;
    content.text_color = text_color;
    content.background_color = background_color;
    content.text = text;
    content.ok_text = ok_text;
    content.cancel_text = cancel_text;
    content.mode = mode;
    content.ok_id = ok_id;
    content.cancel_id = cancel_id;
    if (!dialog->create_dialog(content)) return false;
    line_height.store(dialog->get_line_height());
    edit_panel.store(dialog->edit_panel);
    ok_panel.store(dialog->ok_panel);
    cancel_panel.store(dialog->cancel_panel);
    // Stored last because a nonzero label_panel means that a dialog shows: whoever sees it finds
    // the line height and the other panels already set.
    label_panel.store(dialog->label_panel);
    return true;
}

void Text_input_sdl_windows::cancel_request() {
    system::Logger::log(system::Log_type::Error,
                        system::Logger_utility::debug_message(
                            "text input: the dialog cannot be shown; the request ends as Cancel. ", source, __LINE__));
    // The callback comes before wipe_secrets, which would empty a password's initial text. The
    // caller leaves the loop right after, so restart is raised directly and no destroy is posted.
    if (callback) callback(0, text);
    wipe_secrets();
    on_layer_destroyed();
}

void Text_input_sdl_windows::wipe_secrets() {
    if (mode != Mode::Password) return;
    wipe(text);
    if (dialog != nullptr) dialog->wipe_edit();
}

std::string Text_input_sdl_windows::get_edit_string() {
    return dialog != nullptr ? dialog->get_edit_string() : std::string();
}

// The text is read before destroy_dialog and handed over before it is wiped. The callback takes
// its string by value, so wiping typed does not touch what it received. Other identifiers are
// ignored.
void Text_input_sdl_windows::on_command(int id) {
    if (id != ok_id && id != cancel_id) return;
    std::string typed = get_edit_string();
    // A request without a callback still closes its dialog.
    if (callback) callback(id == ok_id ? 1 : 0, typed);
    wipe(typed);
    wipe_secrets();
    forget_dialog();
    if (dialog != nullptr) {
        dialog->destroy_dialog();
        dialog->hide_layer_window();
    }
    post_destroy();
}

void Text_input_sdl_windows::on_layer_destroyed() {
    layer_window.store(0);
    restart.store(1);
}

void Text_input_sdl_windows::forget_dialog() {
    label_panel.store(0);
    edit_panel.store(0);
    ok_panel.store(0);
    cancel_panel.store(0);
}

// After a restart the new thread has no job yet; the next call finds the channel idle and queues
// the loop. shown is cleared last, since that admits the next request, and by then the new thread
// is running and restart is down.
bool Text_input_sdl_windows::service() {
    if (process.channel.is_idle()) process.channel.add_job_to_queue(&window_job);
    process.channel.poll();
    if (restart.load() == 0) return false;
    // The old thread is joined before the new one starts.
    process.fin();
    process.init(16);
    restart.store(0);
    shown.store(0);
    return true;
}

}  // namespace zlt::framework
