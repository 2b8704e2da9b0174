# Strings made by +, << and interpolation.
i = 0
while i < 200_000
  s = "item " + i.to_s
  s << " of many"
  t = "#{s} at #{i}"
  i += 1
end
