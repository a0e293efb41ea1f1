local t = {}
for i = 1, 100 do t[i] = string.format('%5.2f|%-20s|%x', i / 3, ('x'):rep(i), i) end
return table.concat(t, ','), table.unpack(t, 1, 50), ('abc'):gsub('%w', '%0%0'), utf8.char(72, 228), ('hello world'):match('^(%w+)%s*(.-)$')
