-- The song map's and the extend bar's thumb: a pill with a lighter rim.
morvellan.skin.part("scrollThumb", function(g, q)
  local fill = q.state == "hot" and 0x6a8cff or 0x4a5a80
  g.roundRect(0, 1, q.w, q.h - 2, (q.h - 2) / 2, fill)
  g.roundRectOutline(0.5, 1.5, q.w - 1, q.h - 3, (q.h - 3) / 2, 0xc0d0ff, 1, 0.6)
  if q.kind == "songMap" then
    g.line(q.w / 2, 4, q.w / 2, q.h - 4, 0xffffff, 1, 0.5)
  end
end)
