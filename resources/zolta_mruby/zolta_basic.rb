# The basic script library: the scheduler of event fibers, the event
# classes and the sprite methods the engine calls on every new sprite.
# The engine runs it once per project, before any project code.

class ZoltaCommonFiber
  # One event fiber that has waited at least once. `running` is true while
  # it runs, and while it sits in a blocking engine call below a step: such
  # a fiber must not be resumed. `resumed_in` is the step that resumed it last.
  class Entry
    attr_reader :fiber
    attr_accessor :running, :resumed_in

    def initialize(fiber, serial)
      @fiber = fiber
      @running = false
      @resumed_in = serial
    end
  end

  # Suspended (or blocked) fibers in creation order; the fiber in its first
  # run, if any (fibers may start fibers: the outer one is kept meanwhile);
  # the entries being resumed by steps, innermost last.
  @entries = []
  @first_run = nil
  @resuming = []
  @step_serial = 0

  # Starts `handler.call(*args)` as a fiber and runs it at once up to its
  # first wait; when the handler returns, ZoltaCommon.call_callback(id)
  # tells the engine. Most handlers end in that first run and are never
  # filed.
  def self.new(handler, id, args)
    fiber = Fiber.new do
      handler.call(*args)
      ZoltaCommon.call_callback(id)
      nil
    end
    place = @entries.size
    outer = @first_run
    @first_run = fiber
    begin
      fiber.resume
    ensure
      @first_run = outer
      # Filed where it was made: fibers its first run made come after it.
      @entries.insert(place, Entry.new(fiber, @step_serial)) if fiber.alive?
    end
    nil
  end

  # Once per script frame: every suspended fiber, oldest first, gets one
  # turn. A blocking call inside a fiber runs further frames from here; the
  # steps of those frames serve the other fibers, so this step skips what
  # they resumed. One fiber's error costs the others nothing: the first one
  # is raised when all have had their turn.
  def self.step
    return nil if @entries.empty?
    serial = (@step_serial += 1)
    error = nil
    @entries.dup.each do |entry|
      next if entry.running || entry.resumed_in > serial
      next unless entry.fiber.alive?
      entry.resumed_in = serial
      begin
        resume_entry(entry)
      rescue Exception => e
        error ||= e
      end
    end
    @entries.reject! { |entry| !entry.running && !entry.fiber.alive? }
    raise error if error
    nil
  end

  def self.resume_entry(entry)
    entry.running = true
    @resuming.push(entry)
    begin
      entry.fiber.resume
    ensure
      @resuming.pop
      entry.running = false
    end
  end

  # Whether the running code is an event fiber's own (not a fiber of its
  # own making, nor the engine's root).
  def self.in_event_fiber?
    current = Fiber.current
    return true if @first_run && @first_run == current
    entry = @resuming.last
    entry ? entry.fiber == current : false
  end

  # A fiber's first run happens where the event arose, inside the engine's
  # walk over sprites, touches or call-backs. A blocking call there first
  # hands control back once, so that it blocks from the next step, outside
  # every walk. Where a fiber cannot yield (inside a block the engine
  # calls), the call goes through as it is.
  def self.yield_before_blocking
    return unless @first_run && @first_run == Fiber.current
    begin
      Fiber.yield
    rescue FiberError
    end
  end

  # Wraps each named method of `target` that exists so that it first calls
  # yield_before_blocking.
  def self.wrap_blocking(target, names)
    names.each do |name|
      next unless target.method_defined?(name)
      original = "__zolta_blocking_#{name}".to_sym
      next if target.method_defined?(original)
      target.__send__(:alias_method, original, name)
      target.__send__(:define_method, name) do |*args, &block|
        ZoltaCommonFiber.yield_before_blocking
        __send__(original, *args, &block)
      end
    end
  end

  # Inside an event fiber a wait hands every frame back until its time has
  # passed, so a waiting handler runs no frames of its own while the other
  # fibers go on. Outside event fibers, and where the fiber cannot yield,
  # the engine's blocking wait runs.
  def self.wrap_wait_time(target)
    return unless target.method_defined?(:wait_time)
    return if target.method_defined?(:__zolta_blocking_wait_time)
    target.__send__(:alias_method, :__zolta_blocking_wait_time, :wait_time)
    target.__send__(:define_method, :wait_time) do |ms|
      __zolta_blocking_wait_time(ms) unless ZoltaCommonFiber.wait_in_fiber(ms)
      self
    end
  end

  # False, without waiting, where the fiber cannot yield or `ms` is not a
  # number. The time counts as the engine's wait counts it: more whole
  # milliseconds than `ms` (clamped to 32 bits), never for a negative one.
  def self.wait_in_fiber(ms)
    return false unless in_event_fiber? && (ms.is_a?(Integer) || ms.is_a?(Float))
    limit = [ms.to_i, 4294967295].min
    start = Time.now
    begin
      Fiber.yield
    rescue FiberError
      return false
    end
    Fiber.yield until limit >= 0 && ((Time.now - start) * 1000).to_i > limit
    true
  end
end

# The class methods of ZoltaCommon are wrapped in its singleton class.
zolta_common_class_methods = ZoltaCommon.singleton_class
ZoltaCommonFiber.wrap_wait_time(zolta_common_class_methods)
ZoltaCommonFiber.wrap_wait_time(Object)
ZoltaCommonFiber.wrap_blocking(zolta_common_class_methods, [:speak])
ZoltaCommonFiber.wrap_blocking(Object, [:speak, :loader_load])
ZoltaCommonFiber.wrap_blocking(ZoltaCommonLoader, [:load])
ZoltaCommonFiber.wrap_blocking(ZoltaCommonGame, [:load_wait, :load_project_thumb_cache])
ZoltaCommonFiber.wrap_blocking(ZoltaCommonLogin, [:start_login])

class ZoltaCommonEventStep
  attr_reader :sprite

  def initialize(sprite)
    @sprite = sprite
  end
end

# The engine writes both elements of @pair before every collision event;
# copies of the event share the Array.
class ZoltaCommonEventCollision
  attr_reader :pair

  def initialize(sprite, other)
    @pair = [sprite, other]
  end

  def sprite
    @pair[0]
  end
end

class ZoltaCommonEventClick
  attr_reader :sprite

  def initialize(sprite)
    @sprite = sprite
  end
end

class ZoltaCommonEventTouch
  attr_reader :sprite, :x, :y

  def initialize(sprite, x, y)
    @sprite = sprite
    @x = x
    @y = y
  end
end

class ZoltaCommonEventTouchDown < ZoltaCommonEventTouch
end

class ZoltaCommonEventTouchMove < ZoltaCommonEventTouch
end

class ZoltaCommonEventTouchUp < ZoltaCommonEventTouch
end

class ZoltaCommonEventAdd
  attr_reader :sprite

  def initialize(sprite)
    @sprite = sprite
  end
end

class ZoltaCommonEventHttpResponse
  attr_reader :success, :status, :headers, :body

  def initialize(success, status, headers, body)
    @success = success
    @status = status
    @headers = headers
    @body = body
  end
end

class ZoltaCommonEventTextInput
  attr_reader :accepted, :text

  def initialize(accepted, text)
    @accepted = accepted
    @text = text
  end
end

class ZoltaCommonSprite
  # Starts the sprite's animation list `name`; nothing when it has none.
  def change_animation(name)
    run_commands(:animation, name)
  end

  # Starts the sprite's motion list `name`; nothing when it has none.
  def change_motion(name)
    run_commands(:motion, name)
  end
end

# Core methods that scripts written for older interpreters call.
class Symbol
  alias id2name to_s
end

class Hash
  def to_hash
    self
  end
end

class Array
  # `value` when it is an Array, else what its to_ary gives when that is an
  # Array, else nil.
  def self.try_convert(value)
    return value if Array === value
    return nil unless Kernel === value && value.respond_to?(:to_ary)
    converted = value.to_ary
    Array === converted ? converted : nil
  end
end
