# A small Hash an iteration.
i = 0
while i < 200_000
  h = { a: i, b: i + 1, c: i + 2 }
  i += 1
end
