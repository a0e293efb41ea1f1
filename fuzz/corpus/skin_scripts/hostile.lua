morvellan.skin.part("button", function(g, q)
  local t = {}
  local function f(n) return n == 0 and 0 or 1 + f(n - 1) end
  f(100000)
  string.rep("x", 1e9)
  table.concat(t, ",", 1, 1e9)
  while true do end
end)
