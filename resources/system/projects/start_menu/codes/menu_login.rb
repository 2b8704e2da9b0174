# Logging in and out. The login name and the password come from two text
# inputs, the second asked for inside the first one's block, and the login
# runs inside the second one's: each answer is a later call-back, so nothing
# waits for one. The password goes to the login and nowhere else.
class StartMenu
  DIALOG_TEXT = [20, 24, 32, 255]

  def ask_login
    @view.log("login asked")
    @scene.show_text_input(:text, "Login name", DIALOG_TEXT, "", "OK", "Cancel") do |name_input|
      if name_input.accepted && name_input.text != ""
        ask_password(name_input.text)
      else
        @view.log("login cancelled")
      end
    end
  end

  def ask_password(name)
    @scene.show_text_input(:password, "Password of #{name}", DIALOG_TEXT, "", "OK", "Cancel") do |password_input|
      if password_input.accepted
        @view.log("login sent")
        @login.start_login(name, password_input.text) { act { login_done } }
      else
        @view.log("login cancelled")
      end
    end
  end

  # A refused name or password and a service that gave no usable answer
  # are told apart.
  def login_done
    @message_failed = !@login.login?
    if @login.login?
      @message = nil
      @view.log("login ok #{@login.login_name}")
    elsif @login.login_failed?
      @message = "The service cannot be reached"
      @view.log("login failed")
    else
      @message = "Wrong name or password"
      @view.log("login refused")
    end
    render_lists
  end

  def log_out
    @login.logout
    @message = "Logged out"
    @message_failed = false
    @view.log("logout")
    @tab == :my ? request_list(:new) : render_lists
  end
end
