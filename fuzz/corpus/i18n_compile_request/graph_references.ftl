# @param {int} $n - count
a = { $n } { b } { -t }
    .title = { $x }
# @param {str} $who
b = { $who }
-t = { c.attr }
c =
    .attr = { $deep }
d = { d }
e = { -u }
-u = { $v }
