# The interpreter the engine links (scripts/build_mruby.sh builds it from
# Debian's mruby 3.1.0 source with our patches applied). Only the gems that
# scripts need: no io, socket or other gem, so that downloaded scripts reach
# files and the network only through the engine.
MRuby::Build.new do |conf|
  conf.toolchain :gcc

  # Word boxing loses double precision; strings are UTF-8 aware; every
  # symbol is in the table, so that Symbol.all_symbols lists them all.
  # The engine is compiled with the same defines.
  extra_flags = (ENV['ZLT_MRUBY_CFLAGS'] || '').split
  conf.compilers.each do |c|
    c.defines += %w(MRB_NO_BOXING MRB_UTF8_STRING MRB_USE_ALL_SYMBOLS)
    c.flags += extra_flags
  end
  conf.linker.flags += (ENV['ZLT_MRUBY_LDFLAGS'] || '').split
  # Native methods are C++: a raise must unwind their frames.
  conf.enable_cxx_exception

  # metaprog holds the reflection (send, instance_variable_get, constants,
  # ...) that older interpreters kept in their core and scripts rely on.
  %w(sprintf print math time struct enum-ext string-ext numeric-ext array-ext
     hash-ext range-ext proc-ext symbol-ext random object-ext objectspace fiber
     toplevel-ext metaprog compiler bin-mrbc).each do |name|
    conf.gem core: "mruby-#{name}"
  end

  conf.enable_test if ENV['ZLT_MRUBY_TEST']
end
