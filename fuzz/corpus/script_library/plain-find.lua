local s = ('a'):rep(2e5)
return s:find(('a'):rep(1e3)..'b', 1, true)
