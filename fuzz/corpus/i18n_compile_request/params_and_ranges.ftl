# @param {int} $count - Number
# @param {Slot} $link
m = { $count ->
    [one] { NUMBER($count, profile: "a)b") }
   *[other] { -t($link) } { other.attr }
}
-t = { $x } { "\u0041" }
    .a = x
