string.format('%99999d', 1)
return ('x'):rep(100):upper():reverse():lower(), table.sort({3, 1, 2})
