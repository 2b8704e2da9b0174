# A loop that allocates nothing (Floats are immediate).
x = 0.0
i = 0
while i < 2_000_000
  x = x * 0.5 + 1.25
  i += 1
end
