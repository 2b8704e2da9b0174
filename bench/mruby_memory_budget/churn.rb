# Garbage churn beside a large live set: most objects die young while some
# 40 MB stay reachable, so that every collection marks them.
live = []
n = 0
while n < 200_000
  live << [n, "kept #{n}"]
  n += 1
end
i = 0
while i < 300_000
  a = [i, "young #{i}"]
  live[i % 200_000] = [i, "kept again"] if i % 16 == 0
  i += 1
end
