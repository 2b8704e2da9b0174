# Objects with five instance variables.
class Thing
  def initialize(n)
    @a = n
    @b = n + 1
    @c = n + 2
    @d = n + 3
    @e = n + 4
  end
end
i = 0
while i < 200_000
  t = Thing.new(i)
  i += 1
end
