# Two small Arrays an iteration, garbage at once.
i = 0
while i < 400_000
  a = [i, i + 1]
  b = [a, i]
  i += 1
end
